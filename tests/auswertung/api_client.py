"""A client of the web overview's JSON API that holds every answer against the OpenAPI
document the service serves: the route must be in the document, the status must be one of
the operation's responses, the content type the documented one, and the body valid by the
response's JSON Schema (2020-12, python3-jsonschema), times by RFC 3339. It notes which
operations it saw, so a test can require that every route was answered."""

import datetime
import hashlib
import http.client
import json
import re

import jsonschema

KEY_PREFIX = "swk_"


def key_digest(key):
    return hashlib.sha256(key.encode()).hexdigest()


class ApiClient:
    def __init__(self, host, port):
        self.host, self.port = host, port
        self.document = None
        self.seen = set()  # (method, path pattern, status)
        status, headers, body = self.raw("GET", "/api/v1/openapi.json")
        assert status == 200, (status, body)
        self.document = json.loads(body)
        self.check("GET", "/api/v1/openapi.json", status, headers, body)

    def raw(self, method, target, body=None, key=None, headers=None, source=None):
        """(status, headers, body bytes) of one request on a fresh connection."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=60,
                                                source_address=(source, 0) if source else None)
        sent = dict(headers or {})
        if key is not None:
            sent["Authorization"] = f"Bearer {key}"
        if body is not None and not isinstance(body, bytes):
            body = json.dumps(body).encode()
            sent.setdefault("Content-Type", "application/json")
        connection.request(method, target, body=body, headers=sent)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, response.headers, data

    def call(self, method, target, body=None, key=None, headers=None, source=None):
        """The answer checked against the document: (status, headers, parsed body)."""
        status, answer_headers, data = self.raw(method, target, body, key, headers, source)
        parsed = self.check(method, target, status, answer_headers, data)
        return status, answer_headers, parsed

    # -- the document ---------------------------------------------------------------
    def operation(self, method, path):
        for pattern, item in self.document["paths"].items():
            regex = "^" + re.sub(r"\\\{[^}]+\\\}", "[^/]+", re.escape(pattern)) + "$"
            if re.match(regex, path) and method.lower() in item:
                return pattern, item[method.lower()]
        raise AssertionError(f"{method} {path} steht nicht im OpenAPI-Dokument")

    def validator(self, schema):
        root = {"$schema": "https://json-schema.org/draft/2020-12/schema", **schema,
                "components": self.document["components"]}
        return jsonschema.Draft202012Validator(root)

    def check(self, method, target, status, headers, data):
        path = target.split("?")[0]
        pattern, operation = self.operation(method, path)
        responses = operation["responses"]
        assert str(status) in responses, f"{method} {pattern}: {status} ist nicht beschrieben ({data[:300]!r})"
        self.seen.add((method, pattern, status))
        content = responses[str(status)].get("content", {})
        media = headers.get("Content-Type", "").split(";")[0].strip()
        assert media in content, f"{method} {pattern} {status}: Content-Type {media} statt {list(content)}"
        if not media.endswith("json"):
            return data.decode()
        parsed = json.loads(data)
        errors = sorted(self.validator(content[media]["schema"]).iter_errors(parsed), key=str)
        assert not errors, f"{method} {pattern} {status}: {errors[0].message} bei {list(errors[0].absolute_path)}"
        self.check_times(parsed)
        return parsed

    TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$")

    def check_times(self, value, key=""):
        """Every member that the schemas call a time is an RFC 3339 text with an offset."""
        if isinstance(value, dict):
            for k, v in value.items():
                self.check_times(v, k)
        elif isinstance(value, list):
            for v in value:
                self.check_times(v, key)
        elif isinstance(value, str) and key in ("zeit", "stand", "bestandenAm", "gueltigBis", "gestartetAm",
                                                "letztesLebenszeichen", "letzteMessung", "letztePruefung", "faelligAm"):
            assert self.TIME.match(value), f"{key}: {value} ist keine Zeit nach RFC 3339"
            datetime.datetime.fromisoformat(value)

    def unseen_operations(self):
        """The operations of the document that no call has reached with a 2xx answer."""
        missing = []
        for pattern, item in self.document["paths"].items():
            for method in item:
                if not any(m == method.upper() and p == pattern and 200 <= s < 300 for m, p, s in self.seen):
                    missing.append(f"{method.upper()} {pattern}")
        return missing
