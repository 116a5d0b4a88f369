/*
 * The single shared user record, default-built with empty strings and false flags.
 */
#include "config/uGlobal.h"

TUser rUser;
