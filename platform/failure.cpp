/*
 * Rethrows the exception being handled to pick its message by type.
 */
#include "platform/failure.h"

#include <exception>
#include <new>

namespace keyw {

std::string CaughtFailure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const Failure& failure) {
    // Caught before its base std::exception, which would otherwise yield only what().
    return failure.InFull();
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

}  // namespace keyw
