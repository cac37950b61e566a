/*
 * Wraps a function as an instant action: update() ignores its time and goes straight to execute().
 */
#include "engine/actions/CallFunc.h"

namespace engine {

CallFunc* CallFunc::create(const std::function<void()>& function) {
    auto* action = new CallFunc();
    action->_function = function;
    action->autorelease();
    return action;
}

void CallFunc::execute() {
    // Calling an empty std::function would throw, so with none set nothing happens.
    if (_function) _function();
}

void CallFunc::update(float) { execute(); }

CallFunc* CallFunc::clone() const { return create(_function); }

CallFunc* CallFunc::reverse() const { return clone(); }

}  // namespace engine
