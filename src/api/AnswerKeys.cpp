/*
 * Tidies an answer on its way to the host's completion. writing() wraps the completion so that
 * written() first works on its own copy, dropping or nulling the ruled keys that are present
 * without a value.
 */
#include "api/AnswerKeys.h"

#include "platform/foundation/Log.h"

namespace zorv::AnswerKeys {

namespace {

using R = ZorvResponseParam;

enum class Without {
    NoKey,          // the key goes
    NullInASuccess, // a success keeps the key, null; any other answer drops it
};

struct Rule {
    const ZorvResponseParam& (*key)();
    Without without;
};

const Rule kRules[] = {
    {&R::orderId, Without::NoKey},
    {&R::orderReferenceId, Without::NoKey},
    {&R::resultCode, Without::NullInASuccess},
};

// Only text can be empty here; a non-null value of another kind counts.
bool hasValue(const ZorvResponseValue& value) {
    return !value.isNull() &&
           (value.kind() != ZorvResponseValue::Kind::Text || !value.text().isEmpty());
}

} // namespace

ZorvResponseDictionary written(ZorvResponseDictionary answer) {
    const bool success = answer.text(R::status()) == QLatin1String("success");
    for (const Rule& rule : kRules) {
        const ZorvResponseParam& key = rule.key();
        // An absent key is passed over, never added.
        if (!answer.contains(key) || hasValue(answer.value(key)))
            continue;
        if (rule.without == Without::NullInASuccess && success) {
            answer.insert(key, ZorvResponseValue::null());
            continue;
        }
        zlog(LogArea::Api) << "an answer's" << key.rawValue()
                           << "holds no value; written without it";
        answer.remove(key);
    }
    return answer;
}

ZorvCompletion writing(ZorvCompletion complete) {
    // Without this check the caller would get a non-empty wrapper around an empty completion.
    if (!complete)
        return {};
    return [complete = std::move(complete)](const ZorvResponseDictionary& answer) {
        complete(written(answer));
    };
}

} // namespace zorv::AnswerKeys
