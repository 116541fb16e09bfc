// The text of the error an action raises.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "base/QTV_Errors.h"

// The text of the exception the action throws, or "<no error>" when it throws none.

template <class F>
std::string ErrorText(F&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Runs `work` with errors thrown as runtime errors; answers the message of the
// error it raised, or "" when it raised none.
inline std::string RaisedError(const std::function<void()>& work) {
  const bool previous = QTV_SetErrorThrowMode(true);
  std::string message;
  try {
    work();
  } catch (const std::exception& e) {
    message = e.what();
    if (message.empty()) message = "(empty message)";
  }
  QTV_SetErrorThrowMode(previous);
  return message;
}
