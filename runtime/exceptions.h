// The errors the runtime raises as exceptions.
#pragma once

#include <stdexcept>

namespace runtime {

// An error the framework raises; unhandled, it ends the program with a report.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace runtime
