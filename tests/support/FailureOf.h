#pragma once
// The message of the Failure a command raises, or "(no failure)".
#include <functional>
#include <string>

#include "Failure.h"

inline std::string FailureOf(const std::function<void()>& command) {
  try {
    command();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}
