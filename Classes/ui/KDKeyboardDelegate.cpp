/*
 * Destroying a delegate makes the keyboard drop its plain pointer to that object.
 */
#include "ui/KDKeyboardDelegate.h"

#include "ui/KDKeyboard.h"

KDKeyboardDelegate::~KDKeyboardDelegate() { KDKeyboard::forgetDelegate(this); }
