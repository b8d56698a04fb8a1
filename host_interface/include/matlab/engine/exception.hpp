// engine/exception.hpp — the host engine's exceptions as the MEX interface
// throws them.
//
//  - matlab::engine::Exception: a failure with a message and no identifier,
//    e.g. "ArgumentList index out of range." from an argument list.
//  - matlab::engine::MATLABException: a MATLAB error, message and message
//    identifier (e.g. "armkin:example"); the host boundary passes both on.
//
// Both derive from std::exception; what() is the message text. A plain
// Exception carries a fixed text (a string with static storage, such as a
// literal); a MATLABException carries copies of its two texts inside itself,
// each cut to its limit (kIdentifierLimit, kMessageLimit bytes with the
// terminating NUL). Throwing either allocates nothing beyond the exception
// object, and neither needs std::string, whose out-of-line parts would carry
// the C++ runtime's random-device and locale code into a MEX file.
#pragma once

#include <cstddef>
#include <exception>

namespace matlab::engine {

class Exception : public std::exception {
 public:
  // `message` has static storage.
  explicit Exception(const char* message) noexcept : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

class MATLABException : public Exception {
 public:
  static constexpr std::size_t kIdentifierLimit = 128;
  static constexpr std::size_t kMessageLimit = 1024;

  MATLABException(const char* identifier, const char* message) noexcept : Exception("") {
    copy(identifier_, identifier, kIdentifierLimit);
    copy(text_, message, kMessageLimit);
  }

  const char* what() const noexcept override { return text_; }
  const char* getMessageID() const noexcept { return identifier_; }
  const char* getMessageText() const noexcept { return text_; }

 private:
  static void copy(char* to, const char* from, std::size_t limit) noexcept {
    std::size_t n = 0;
    for (; from != nullptr && from[n] != '\0' && n + 1 < limit; ++n) to[n] = from[n];
    to[n] = '\0';
  }

  char identifier_[kIdentifierLimit];
  char text_[kMessageLimit];
};

}  // namespace matlab::engine
