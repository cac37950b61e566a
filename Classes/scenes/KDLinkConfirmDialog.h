// KDLinkConfirmDialog: the links of text documents and notices. A link is an underlined blue label in a
// button; its tap asks "Are you sure you want to view ... in your browser?" in a small dialog whose "Yes"
// hands the URL to the desktop's opener (xdg-open, started from an argument vector through the platform
// layer's process launcher, never a shell) and whose "No", close button, Escape or a tap outside close it
// without opening anything. Only http and https addresses with a host and mailto addresses are opened.
// Main thread only; the opener is reaped on a worker thread.
#pragma once
#include <string>

namespace engine {
class Node;
}
class KDButton;
class KDDialogBox;
class KDScrollingLayer;

// The link button of a document: the visible text at the font size, one line, underlined, in (38,139,210),
// anchored at its middle, growing to 1.05 when pressed. A tap, unless `scrollLayer` is scrolling, opens
// the confirmation on `dialogParent` (the screen's frame layer); `fitToMessage` as below.
KDButton* createLinkButton(const std::string& visibleText, const std::string& url, KDScrollingLayer* scrollLayer,
                           engine::Node* dialogParent, float fontSize, bool fitToMessage);

// The confirmation dialog "Link" for the URL, quoting the visible text; 480 x 280, or as high as the
// wrapped message needs plus 200 with `fitToMessage`. Null without a parent.
KDDialogBox* showLinkConfirmDialog(engine::Node* parent, KDButton* opener, const std::string& visibleText,
                                   const std::string& url, bool fitToMessage);

// Whether the text is an address the browser may be asked to open.
bool isBrowserLink(const std::string& url);
// Starts the desktop's opener on the URL; false when the URL is refused or the opener cannot start.
bool openLinkInBrowser(const std::string& url);
