// KDValue: the run-time value of the block language (literals, results, message arguments, variable
// contents). A value keeps a text form, a number form with a flag saying whether the whole text is one
// number, and a JSON form (lists and dictionaries are JSON arrays and objects); a reference value stands
// for another value and every getter follows the chain to the final value. A form that follows from
// another (a number's text and JSON, a text's JSON string, a list's serialisation) is made when it is
// first asked for. Values are pooled: they come from a free list and go back to it when their last
// owner releases them. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/base/Color3B.h"
#include "foundation/KDInputType.h"
#include "foundation/KDReusableObject.h"

class KDVariable;

class KDValue : public KDReusableObject {
public:
    enum Type : uint32_t { EMPTY = 0, REFERENCE = 1, TEXT = 2, NUMBER = 3, JSON = 4 };
    // The kind of a reference text, by its prefix (see KDReferenceText.h).
    enum RefKind : uint32_t {
        REF_NONE = 0,
        REF_INSTANCE = 1,
        REF_CHARACTER = 2,
        REF_POSE = 3,
        REF_SOUND = 4,
        REF_PROJECT = 5,
        REF_COLOR = 6,
        REF_QRCODE = 7,
        REF_BARCODE = 8,
        REF_KEYCODE = 9,
        REF_TAG = 10,
    };
    // Pool and life.
    static KDValue* getPooled();                    // count 1, not reset
    static KDValue* create();                       // getPooled, reset, autorelease
    static KDValue* takeEmpty();                    // getPooled and reset: count 1 for the caller
    static size_t pooledCount();                    // idle values waiting in the pool
    const char* getClassName() const override;
    bool recycle() override;
    virtual KDValue* clone() const;                 // autoreleased copy
    virtual KDValue* duplicate() const;             // the same copy with one reference for the caller
    virtual bool isComplex() const;                 // a reference, or JSON holding an array or an object
    virtual bool reset();                           // empty; drops the target without releasing it
    virtual bool copyFrom(const KDValue* other);
    // This value as a variable, null when it is a plain value.
    virtual KDVariable* asVariable() { return nullptr; }
    virtual const KDVariable* asVariable() const { return nullptr; }

    // Setters: each replaces the whole content and returns this value.
    KDValue* setString(const std::string& text);
    KDValue* setNumber(bool precise, double number);   // NaN and infinities leave the value unchanged
    // A value from the pool, reset and then set to the number: takeEmpty()->setNumber(precise, number).
    static KDValue* takeNumber(bool precise, double number);
    KDValue* setJsonText(const std::string& jsonText);
    KDValue* setJson(const nlohmann::json& json);
    KDValue* setJsonOf(const KDValue* value);          // setJson(value->getJson()), without making that form
    KDValue* setColor(const engine::Color3B& color);
    // Changes the JSON of the final value in place when it is a list or a dictionary (false and nothing
    // changes otherwise), then refreshes the value from it as setJson would; the text of a list or a
    // dictionary is made when it is next asked for.
    template <typename Change>
    bool changeContainer(Change&& change) {
        KDValue* container = containerValue();
        if (!container) return false;
        change(container->mutableJson());
        container->containerChanged();
        return true;
    }
    // Makes this value stand for `target` (retained). Refused (false, nothing changes) for no target and
    // for a target whose chain leads back to this value.
    bool setReference(KDValue* target);
    void setChoices(const nlohmann::json& choices);     // object: choice key to shown label
    void setPlaceholder(const std::string& placeholder);
    void setInputType(KDInputType inputType) { _inputType = inputType; }

    // Getters of the final value (the end of the reference chain).
    const std::string& getText() const;
    const nlohmann::json& getJson() const;
    double getNumber() const { return finalValue()->_number; }
    bool isNumeric() const { return finalValue()->_numeric; }
    int32_t getInt() const;                          // truncated and saturated; NaN gives 0
    engine::Color3B getColor() const;                // "@color:" texts; black otherwise
    bool truthValue() const;
    const KDValue* finalValue() const {
        const KDValue* value = this;
        while (value->_type == REFERENCE && value->_target) value = value->_target;
        return value;
    }

    // This value's own fields.
    Type getType() const { return _type; }
    RefKind getRefKind() const { return _refKind; }
    KDInputType getInputType() const { return _inputType; }
    KDValue* getTarget() const { return _target; }
    const std::string& getPlaceholder() const { return _placeholder; }
    const nlohmann::json& getChoices() const;

    // Copy and release. Copying into a value does not release what it held: callers release its content
    // first or use a fresh value.
    bool copyContent(const KDValue* other);
    void releaseContent();

    // Rounding to n decimal places, in place on the final value; returns it.
    KDValue* roundTo(int32_t places);
    KDValue* floorTo(int32_t places);
    KDValue* ceilTo(int32_t places);

    // Arithmetic and comparison of the block language: new autoreleased values, or null where the
    // language has no answer (division by zero, non-finite results, unsuitable operands).
    static KDValue* add(const KDValue* a, const KDValue* b);
    static KDValue* subtract(const KDValue* a, const KDValue* b);
    static KDValue* multiply(const KDValue* a, const KDValue* b);
    static KDValue* divide(const KDValue* a, const KDValue* b);
    static KDValue* modulo(const KDValue* a, const KDValue* b);
    static KDValue* sqrt(const KDValue* a);
    static KDValue* abs(const KDValue* a);
    static KDValue* log(const KDValue* a);
    static KDValue* log10(const KDValue* a);
    static KDValue* pow(const KDValue* a, const KDValue* b);
    static KDValue* sin(const KDValue* a);
    static KDValue* cos(const KDValue* a);
    static KDValue* tan(const KDValue* a);
    static KDValue* atan2(const KDValue* y, const KDValue* x);
    static bool equals(const KDValue* a, const KDValue* b);
    // The same operations writing their answer into `result`, a value without content (fresh from the
    // pool or released) that is neither operand: false, with `result` left empty, where the operations
    // above give null.
    static bool add(KDValue* result, const KDValue* a, const KDValue* b);
    // True when add takes both values as numbers, with their sum (which may not be finite; add then has
    // no answer); false when add would join texts, lists or dictionaries, or has no answer.
    static bool addsAsNumbers(const KDValue* a, const KDValue* b, double& sum);
    // Whether the two take part in arithmetic as numbers (both numeric, or one numeric and the other
    // empty, as adding, subtracting and multiplying have it), with their numbers.
    static bool numbersOf(const KDValue* a, const KDValue* b, double& x, double& y);
    static bool subtract(KDValue* result, const KDValue* a, const KDValue* b);
    static bool multiply(KDValue* result, const KDValue* a, const KDValue* b);
    static bool divide(KDValue* result, const KDValue* a, const KDValue* b);
    static bool modulo(KDValue* result, const KDValue* a, const KDValue* b);
    static bool pow(KDValue* result, const KDValue* a, const KDValue* b);
    static bool atan2(KDValue* result, const KDValue* y, const KDValue* x);
    static bool sqrt(KDValue* result, const KDValue* a);
    static bool abs(KDValue* result, const KDValue* a);
    static bool log(KDValue* result, const KDValue* a);
    static bool log10(KDValue* result, const KDValue* a);
    static bool sin(KDValue* result, const KDValue* a);
    static bool cos(KDValue* result, const KDValue* a);
    static bool tan(KDValue* result, const KDValue* a);

    // The text form of a number: at most 6 decimals, or up to 16 when precise; trailing zeros removed.
    static std::string numberText(bool precise, double number);
    // The unrounded form "%.f" for whole numbers below 2^53, else "%.16f"; no zeros removed.
    static std::string preciseNumberText(double number);

protected:
    friend class KDObjectPool<KDValue>;
    KDValue();
    ~KDValue() override;

private:
    struct Forms;
    // Forms still to be made from the others when they are asked for.
    enum Due : uint8_t { TEXT_DUE = 1, JSON_DUE = 2 };

    KDValue* roundWith(int32_t places, double (*rounding)(double));
    // Takes the finite number as the content, over a content already let go of.
    [[gnu::always_inline]] inline void holdNumber(bool precise, double number);
    void syncTextFromJson();
    bool aliasesContent(const std::string& text) const;
    const std::string& ownText() const;
    const nlohmann::json& ownJson() const;
    KDValue* containerValue();   // the final value when it holds a list or a dictionary
    nlohmann::json& mutableJson();
    void containerChanged();

    Type _type = EMPTY;
    RefKind _refKind = REF_NONE;
    mutable std::string _text;
    std::string _placeholder;
    double _number = 0;
    bool _numeric = false;
    bool _precise = false;                           // a number's text has up to 16 decimals
    mutable uint8_t _due = 0;                        // Due flags
    std::unique_ptr<Forms> _forms;                   // the JSON form and the choice table
    KDValue* _target = nullptr;
    KDInputType _inputType = KDInputType::TEXT;
};
