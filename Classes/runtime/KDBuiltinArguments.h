// KDBuiltinArguments: reading the argument list of a built-in operation and making its result. An
// argument is read at the end of its reference chain; a missing or null argument reads as the empty
// value (text "", number 0, false). Results are new pooled values, autoreleased (the dispatcher
// retains what a built-in returns), or, when they are made for the built-in's frame, that frame's own
// result, which the dispatcher keeps without a further reference. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class KDCharacter;
class KDProcessor;
class KDProcessorStackState;
class KDValue;

class KDBuiltinArguments {
public:
    using Arguments = std::vector<KDValue*>;

    // The argument's final value, or null when there is none at that position.
    static const KDValue* valueAt(const Arguments& arguments, size_t position);
    static const std::string& textAt(const Arguments& arguments, size_t position);
    static double numberAt(const Arguments& arguments, size_t position);
    static bool truthAt(const Arguments& arguments, size_t position);

    // A number result in its plain form (a value that is not finite stays empty).
    static KDValue* number(double value);
    // The number with its precise text (17 significant digits where needed).
    static KDValue* preciseNumber(double value);
    static KDValue* boolean(bool value);   // 1 or 0
    static KDValue* text(const std::string& value);

    // The same results as the frame's own result (its previous one released); without a frame (a
    // built-in called directly) they are autoreleased as above. `value` gives a copy of the value (as
    // clone does), `json` a value set from the JSON, `empty` an empty value to fill.
    using Frame = KDProcessorStackState;
    static KDValue* number(Frame* frame, double value);
    static KDValue* boolean(Frame* frame, bool value);
    static KDValue* text(Frame* frame, const std::string& value);
    static KDValue* value(Frame* frame, const KDValue* original);
    static KDValue* json(Frame* frame, const nlohmann::json& json);
    static KDValue* empty(Frame* frame);

    // An empty pooled value for a built-in's own use, released when it goes out of scope.
    struct Releaser {
        void operator()(KDValue* value) const;
    };
    using OwnedValue = std::unique_ptr<KDValue, Releaser>;
    static OwnedValue scratchValue();

    // The character a reference text names: "@character:" by id, "@instance:" by the live instance's
    // character; null for any other text and for a dead instance.
    static KDCharacter* characterNamed(const std::string& reference);
    // True when the script runs on the stage's own instance.
    static bool isStageScript(const KDProcessor* script);
};
