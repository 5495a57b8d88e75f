// The result of every engine operation. A failure has been reported (on the
// error sink, in both languages) where it was found; the caller only decides
// what to do next. Discarding a Status is a compile error under the project's
// warnings.
#pragma once

#include <utility>

enum class [[nodiscard]] Status{
    kOk,
    // No more data where more could have been: the end of a VOB after its last
    // cell. Not a failure.
    kEnd,
    // The job's abort request stopped the operation; nothing half done is kept.
    kAborted,
    kFailed,
};

constexpr bool Succeeded(Status status) {
    return status == Status::kOk;
}

// A value together with the Status of the operation that produced it; the value
// is meaningful only when the status is kOk.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(Status status) : status_(status) {}  // NOLINT: a failure converts implicitly
    Result(T value) : status_(Status::kOk), value_(std::move(value)) {}  // NOLINT
    Status status() const { return status_; }
    bool ok() const { return status_ == Status::kOk; }
    const T& value() const { return value_; }
    T& value() { return value_; }

private:
    Status status_;
    T value_{};
};
