// KDGlobals: the program-wide constants (text domain, resource prefix, project list kinds, id ranges), the
// catalogue's default plural rule and the interface language that language-dependent readers consult.
// The application object sets the interface language on the main thread; everyone else only reads it.
#pragma once

constexpr const char textDomain[] = "default";
constexpr const char customFolder[] = "custom/";

constexpr const char projectsKind[] = "projects";
constexpr const char worksKind[] = "works";
constexpr const char favoritesKind[] = "favorites";
constexpr const char featuredKind[] = "featured";
constexpr const char assignmentsKind[] = "assignments";
constexpr const char projects1Kind[] = "projects1";

// Ids of works shared on the server start above this base; local ids lie below it.
constexpr int kSharedProjectIdBase = 30000000;

// The plural rule of a catalogue that brings none: 1 unless the count is 1.
int defaultPluralFunction(int count);

// The engine's language code of the interface (Japanese is 9); English until set.
constexpr int languageCodeEnglish = 0;
constexpr int languageCodeJapanese = 9;
int interfaceLanguage();
void setInterfaceLanguage(int engineLanguageCode);
bool interfaceIsJapanese();
