#pragma once
// Reads a new password for the add-user command: twice and without echo at a terminal,
// or one line from standard input (for scripts). Never from the command line, where
// every user of the machine could read it.

#include <QString>

#include <optional>

namespace PasswordPrompt {

// Nothing when the input ended or the two entries differ (the message is printed).
std::optional<QString> Read(const QString &user, bool fromStdin);

}  // namespace PasswordPrompt
