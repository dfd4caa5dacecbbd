/*
 * Turns a failed precondition into an exception or a false result, which callers must test.
 */
#include "Guards.h"

#include <string>

#include "Failure.h"

bool Guard::Ready(bool ready, const char* refusal, const char* command) const {
  if (!ready && guards_ == Guards::Refuse) throw Failure(refusal);
  if (!ready && command) front_.ShowStatus(std::string(command) + ": " + refusal);
  return ready;
}
