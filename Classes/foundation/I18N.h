// I18N: the translation catalogue and the numbered-placeholder formatter. Every text the user sees is an
// English message id turned into display text by `translate`; a message without translation shows as it
// is, so English needs no catalogue. The registry keeps one gettext catalogue (".mo") per text domain;
// the application object fills the domain "default" for Japanese and clears the registry otherwise.
// Catalogues are built and replaced on the main thread; lookups take no lock.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/KDGlobals.h"

namespace I18N {

// One message of a catalogue.
class Entry {
public:
    Entry() = default;
    virtual ~Entry() = default;
    virtual bool isPlural() const { return _plural; }
    virtual std::string getMsgid() const { return _msgid; }
    virtual std::string getMsgidPlural() const { return _msgidPlural; }
    virtual std::string getContext() const { return _context; }
    virtual std::string getKey() const;
    virtual std::string toString() const;

    void setMsgid(std::string msgid) { _msgid = std::move(msgid); }
    void setMsgidPlural(std::string msgidPlural) { _msgidPlural = std::move(msgidPlural); }
    void setContext(std::string context) { _context = std::move(context); }

protected:
    bool _plural = false;
    std::string _msgid;
    std::string _msgidPlural;
    std::string _context;
    std::string _typeName = "Entry";
};

// A message with its translations: the singular first, then the plural forms in catalogue order.
class TranslateEntry : public Entry {
public:
    TranslateEntry() { _typeName = "TranslateEntry"; }
    std::string toString() const override;
    virtual std::vector<std::string>& getTranslations() { return _translations; }
    const std::vector<std::string>& translations() const { return _translations; }

private:
    std::vector<std::string> _translations;
};

// The message id alone without context, else context + "\x04" + message id.
std::string makeEntryKey(const std::string& msgid, const std::string& context);

using PluralFunction = int32_t (*)(int32_t count);

// One catalogue read from a GNU gettext ".mo" file of either byte order. Every table and string is
// checked against the data: reading stops at the first damaged message and keeps those before it.
class MO {
public:
    MO();
    // Reads the file at the path when it is not empty; a file that cannot be read leaves it empty.
    MO(const std::string& path, PluralFunction pluralFunction);
    virtual ~MO() = default;
    MO(const MO&) = default;
    MO& operator=(const MO&) = default;

    // Reads the bytes of a catalogue once; a loaded catalogue ignores further calls.
    void parse(const std::string& bytes);

    bool isLoaded() const { return _loaded; }
    const std::string& getHeader() const { return _header; }
    const TranslateEntry* findEntry(const std::string& key) const;
    size_t entryCount() const { return _entries.size(); }

    int32_t pluralFormCount = 2;
    PluralFunction pluralFunction = &defaultPluralFunction;

private:
    bool _loaded = false;
    std::string _header;
    std::unordered_map<std::string, TranslateEntry> _entries;
};

// The registry of catalogues by text domain.
class I18nUtils {
public:
    static I18nUtils* getInstance();
    virtual ~I18nUtils() = default;

    // The domain's catalogue, created empty when absent (assign a loaded MO to it).
    MO& operator[](const std::string& domain) { return _catalogues[domain]; }
    // Removes every catalogue: every message shows as its id.
    void clear() { _catalogues.clear(); }
    bool hasDomain(const std::string& domain) const { return _catalogues.count(domain) > 0; }

    // The first translation of the message, or the message id when there is none.
    std::string lookup(const std::string& msgid, const std::string& context, const std::string& domain) const;

private:
    I18nUtils() = default;
    std::unordered_map<std::string, MO> _catalogues;
};

// One value for `format`: a whole number, a floating number or a text.
class Arg {
public:
    enum Kind { INTEGER, FLOATING, TEXT };
    Arg(int value) : _kind(INTEGER), _integer(value) {}
    Arg(long value) : _kind(INTEGER), _integer(value) {}
    Arg(long long value) : _kind(INTEGER), _integer(value) {}
    Arg(unsigned value) : _kind(INTEGER), _integer(value) {}
    Arg(unsigned long value) : _kind(INTEGER), _integer(static_cast<long long>(value)) {}
    Arg(double value) : _kind(FLOATING), _floating(value) {}
    Arg(const char* text) : _kind(TEXT), _text(text ? text : "") {}
    Arg(std::string text) : _kind(TEXT), _text(std::move(text)) {}

    Kind kind() const { return _kind; }
    long long integer() const { return _integer; }
    double floating() const { return _floating; }
    const std::string& text() const { return _text; }

private:
    Kind _kind;
    long long _integer = 0;
    double _floating = 0;
    std::string _text;
};

// Fills the numbered placeholders ("%s1", "%d2", "%.2f1": a printf conversion followed by the argument's
// number, counted from 1). Values are taken in the order of the numbers; each is formatted by its own kind
// with the flags, width and precision of the first placeholder of its number, so a text never meets a
// numeric conversion. Every placeholder of that number is replaced; an inserted value is not searched
// again for its own number. Placeholders without a value stay as they are.
std::string format(const std::string& text, std::initializer_list<Arg> args);
std::string format(const std::string& text, const std::vector<Arg>& args);

}  // namespace I18N

// The display text of an English message id.
std::string translate(const std::string& msgid, const std::string& domain = textDomain);
