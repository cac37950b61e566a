/*
 * Script operations that look up and register a product by barcode. Each takes the current helper,
 * marks the script as waiting and passes on its arguments with a completion from serverCompletion.
 * Both return nullptr, so the outcome reaches the script through that completion, which ends the
 * wait or shows an alert.
 */
#include "runtime/KDProductBuiltins.h"

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDValue.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProgramHelper.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;

KDValue* findProduct(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDProgramHelper* helper = KDProgramHelper::current();
    if (!helper) return nullptr;
    // Set before the request because the helper can answer from the local product database inside
    // the call. Its completion clears the wait, so setting it afterwards would leave an answered
    // script waiting.
    script->setWaiting(true);
    helper->findProductByBarcode(KDBuiltinArguments::textAt(arguments, 0),
                                 helper->serverCompletion(script, "product", true, true));
    return nullptr;
}

// The description is the list of the fourth and later arguments as JSON text ("[]" without any).
KDValue* registerProduct(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDProgramHelper* helper = KDProgramHelper::current();
    if (!helper) return nullptr;
    nlohmann::json description = nlohmann::json::array();
    for (size_t position = 3; position < arguments.size(); ++position) {
        const KDValue* value = KDBuiltinArguments::valueAt(arguments, position);
        // A missing value is stored as JSON null, so the later entries keep their positions.
        description.push_back(value ? value->getJson() : nlohmann::json());
    }
    script->setWaiting(true);
    // The empty name means no product variable is stored; only "serverError" is set.
    KDProgramHelper::TextCompletion completion = helper->serverCompletion(script, "", false, true);
    helper->registerProductByBarcode(KDBuiltinArguments::textAt(arguments, 0), KDBuiltinArguments::textAt(arguments, 1),
                                     KDBuiltinArguments::numberAt(arguments, 2), serializeJson(description),
                                     [completion](KDProgramHelper::Result result) { completion(result, ""); });
    return nullptr;
}

}  // namespace

const std::map<std::string, KDBuiltinTable::Builtin>& KDProductBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@registerProductByBarcode", registerProduct},
        {"@findProductByBarcode", findProduct},
    };
    return operations;
}
