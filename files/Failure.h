#pragma once
// The one error a user must see: raised by the file and picture operations, shown by the
// window in its error box and by the batch program on standard error.
#include <stdexcept>
#include <string>

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
