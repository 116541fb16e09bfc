// The text of the error an action raises, or "<no error>" when it raises none.
#pragma once

#include <exception>
#include <string>

template <class F>
std::string ErrorText(F&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}
