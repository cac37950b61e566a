// KDReferenceText: the reference texts of the block language and how they are shown. A value's text that
// begins with a reserved prefix ("@instance:", "@color:", "@qrcode:", ...) names a thing of the project or
// special content; these free functions recognise, read and make such texts, label them for users, lay out
// bar codes and expand references inside longer texts. What the texts name (instances, images of codes,
// key choices) is made in the layers that own those things. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Color3B.h"
#include "foundation/KDValue.h"

class KDObject;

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
std::string makeInstanceRef(uint64_t handle);
// The handle of an "@instance:" text; 0 without the prefix or a handle.
uint64_t instanceRefHandle(const std::string& text);
// What a handle names, for expandReferences: the model installs the lookup of its live instances; until
// then a handle names nothing. The object's describe() is the name users read.
using KDReferenceLookup = KDObject* (*)(uint64_t handle);
void setReferenceLookup(KDReferenceLookup lookup);
int32_t parseCharacterRef(const std::string& text);       // 0 without the prefix or digits
int32_t parsePoseRef(const std::string& text);
int32_t parseSoundRef(const std::string& text);
int32_t parseProjectRef(const std::string& text);         // the local project id; 0 when there is none
std::string makeProjectRef(int32_t projectId, int32_t sharedProjectId);
// "My "%s1"" or "Shared "%s1"" with the project's name (or "project" and its number), trimmed and shortened.
std::string projectRefLabel(int32_t projectId, const std::string& name);
std::string makeColorRef(const engine::Color3B& color);

// The text after "@qrcode:"; "" for another text.
std::string qrcodeRefText(const std::string& text);
// The 13 EAN-13 digits of a "@barcode:" text (the check digit computed anew); "" when it is no code.
std::string barcodeDigits(const std::string& text);
// The 113 modules (true: bar) of an EAN-13 code of 13 digits, with 9 blank modules at each end.
std::vector<bool> ean13Modules(const std::string& digits);

// Keys: "@keycode:" followed by a key name.
std::string keyDisplayName(const std::string& keyName);
std::string keycodeRefLabel(const std::string& text);
std::string keyCodeLabel(int32_t keyCode);
std::string makeKeycodeRef(int32_t keyCode);
// The 45 keys a key choice offers, in order: Space, the arrows, digits, letters, ".", ",", "-" and "Any".
std::vector<std::string> keyChoiceNames();

// The text as users read it: instance references become their character's name, "@qrcode:" and
// "@barcode:" keep one "@", other prefixes drop away.
std::string expandReferences(const std::string& text);
