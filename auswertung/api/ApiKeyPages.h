#pragma once
// The API keys in the web overview, for a Verwalter (under Stammdaten): the list of keys
// (name, scopes, addresses, end, limit, who made and revoked them, last use), the form to
// make one — whose key is shown once, on the answer to the form, and never again — and
// the revocation, which takes effect at once.

#include "auswertung/http/WebTypes.h"

class ApiKeyring;
struct StammdatenContext;

namespace ApiKeyPages {

WebResponse List(const StammdatenContext &context, ApiKeyring &keyring, int defaultPerMinute);
WebResponse Make(const StammdatenContext &context, ApiKeyring &keyring, int defaultPerMinute);
WebResponse Revoke(const StammdatenContext &context, ApiKeyring &keyring);

}  // namespace ApiKeyPages
