// Errors as values: a message plus an optional kind payload.
//
// A kind is any type derived from errors::Kind; callers test for it with
// errorAs<K>(err). Wrapping an error with text (errors::Errorf("...: {}", err))
// makes a new plain error whose message embeds the old one: the kind does not
// survive.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace errors {

/// Base of every error kind payload.
struct Kind {
  virtual ~Kind() = default;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string msg) : msg_(std::move(msg)) {}
  Error(std::string msg, std::shared_ptr<const Kind> kind)
      : msg_(std::move(msg)), kind_(std::move(kind)) {}

  /// The text of the error, as printed with %v.
  const std::string& message() const { return msg_; }
  /// The kind payload, or null for a plain error.
  const Kind* kind() const { return kind_.get(); }
  const std::shared_ptr<const Kind>& kindPtr() const { return kind_; }

 private:
  std::string msg_;
  std::shared_ptr<const Kind> kind_;
};

/// Returns the payload of kind K carried by err, or null.
template <class K>
const K* errorAs(const Error& err) {
  return dynamic_cast<const K*>(err.kind());
}

/// A plain error with the given text.
inline Error New(std::string msg) { return Error(std::move(msg)); }

/// A plain error formatted with fmt (`{}` placeholders).
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

/// An error of kind K with the given text; K is built from the remaining arguments.
template <class K, class... Args>
Error WithKind(std::string msg, Args&&... args) {
  return Error(std::move(msg), std::make_shared<const K>(std::forward<Args>(args)...));
}

/// `err` with `line` below its message, of the same kind (a hint that keeps
/// the exit status the error carries).
inline Error withLine(const Error& err, std::string_view line) {
  return Error(err.message() + "\n" + std::string(line), err.kindPtr());
}

using Errors = std::vector<Error>;

template <class T>
using Result = std::expected<T, Error>;

/// For operations that return nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string msg) {
  return std::unexpected<Error>(Error(std::move(msg)));
}

}  // namespace errors

template <>
struct fmt::formatter<errors::Error> : fmt::formatter<std::string_view> {
  auto format(const errors::Error& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
