// KDReferenceText: the reference texts of the block language and how they are shown. A value's text that
// begins with a reserved prefix ("@instance:", "@color:", "@qrcode:", ...) names a thing of the project or
// special content; these free functions recognise, read and make such texts, label them for users, turn
// QR and barcode texts into images and expand references inside longer texts. No state; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Color3B.h"
#include "engine/base/Color4B.h"
#include "foundation/KDValue.h"

class KDImage;
class KDInstance;
class KDProjectRef;
class KDSelectBoxItem;

// The prefixes, in the order in which they are tested (the first match gives the reference kind).
constexpr const char* kInstanceRefPrefix = "@instance:";
constexpr const char* kCharacterRefPrefix = "@character:";
constexpr const char* kPoseRefPrefix = "@pose:";
constexpr const char* kSoundRefPrefix = "@sound:";
constexpr const char* kProjectRefPrefix = "@project:";
constexpr const char* kColorRefPrefix = "@color:";
constexpr const char* kQrcodeRefPrefix = "@qrcode:";
constexpr const char* kBarcodeRefPrefix = "@barcode:";
constexpr const char* kKeycodeRefPrefix = "@keycode:";
constexpr const char* kTagRefPrefix = "@tag:";

// 1 to 10 by the text's prefix (byte for byte, case-sensitive); REF_NONE when it has none.
KDValue::RefKind referenceKindOf(const std::string& text);
bool isInstanceRef(const std::string& text);
bool isCharacterRef(const std::string& text);
bool isPoseRef(const std::string& text);
bool isSoundRef(const std::string& text);
bool isProjectRef(const std::string& text);
bool isColorRef(const std::string& text);
bool isQrcodeRef(const std::string& text);
bool isBarcodeRef(const std::string& text);
bool isKeycodeRef(const std::string& text);
bool isTagRef(const std::string& text);

// Instances are named by their handle, never by their address: a stale text names nothing.
KDInstance* parseInstanceRef(const std::string& text);   // null unless the handle names a live instance
std::string makeInstanceRef(uint64_t handle);
int32_t parseCharacterRef(const std::string& text);       // 0 without the prefix or digits
int32_t parsePoseRef(const std::string& text);
int32_t parseSoundRef(const std::string& text);
int32_t parseProjectRef(const std::string& text);         // the local project id; 0 when there is none
std::string makeProjectRef(const KDProjectRef& project);
// "My "%s1"" or "Shared "%s1"" with the project's name (or "project" and its number), trimmed and shortened.
std::string projectRefLabel(int32_t projectId, const std::string& name);
std::string makeColorRef(const engine::Color3B& color);

// Images of "@qrcode:" and "@barcode:" texts; null for other texts and codes that cannot be drawn. The
// caller owns one reference to the image.
KDImage* createQrCodeImage(const std::string& text, int32_t size, const engine::Color4B& foreground,
                           const engine::Color4B& background);
KDImage* createBarcodeImage(const std::string& text, int32_t size, const engine::Color4B& foreground,
                            const engine::Color4B& background);
// The 13 EAN-13 digits of a "@barcode:" text (the check digit computed anew); "" when it is no code.
std::string barcodeDigits(const std::string& text);
// The 113 modules (true: bar) of an EAN-13 code of 13 digits, with 9 blank modules at each end.
std::vector<bool> ean13Modules(const std::string& digits);

// Keys: "@keycode:" followed by a key name.
std::string keyDisplayName(const std::string& keyName);
std::string keycodeRefLabel(const std::string& text);
std::string keyCodeLabel(int32_t keyCode);
std::string makeKeycodeRef(int32_t keyCode);
std::vector<KDSelectBoxItem*> makeKeySelectItems(float rowHeight, float fontSize);   // 45 autoreleased rows

// The text as users read it: instance references become their character's name, "@qrcode:" and
// "@barcode:" keep one "@", other prefixes drop away.
std::string expandReferences(const std::string& text);
