/*
 * Carries an output's bytes through a sink made on first use. A file target streams them into a
 * ReplacingFile, while standard output gathers them in bytes_ until Commit. Sync belongs after the
 * last Write and before Commit.
 */
#include "outputs/output.h"

#include <cerrno>
#include <ostream>
#include <utility>

#include "platform/failure.h"
#include "platform/file_replacing.h"
#include "platform/paths.h"

namespace keyw {

void WriteOutput(const std::string& target, std::string_view bytes, std::ostream& out) {
  if (target == kStandardOutput) {
    // Cleared so that an older error is not reported for this write; a failure that leaves errno
    // at 0 is reported as EIO.
    errno = 0;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw Failure("Cannot write standard output: " + SystemErrorText(errno == 0 ? EIO : errno));
  } else {
    WriteFileReplacing(target, bytes);
  }
}

OutputSink::OutputSink(const std::string& target, std::ostream& out) : target_(target), out_(out) {
  if (target != kStandardOutput) file_ = std::make_unique<ReplacingFile>(target);
}

// Defined here because destroying file_ needs the complete ReplacingFile type.
OutputSink::~OutputSink() = default;

void OutputSink::Write(std::string_view bytes) {
  if (file_) {
    file_->Write(bytes);
  } else {
    bytes_ += bytes;
  }
}

void OutputSink::Sync() {
  if (file_) file_->Sync();
}

void OutputSink::Commit() {
  if (file_) {
    file_->Commit();
  } else {
    WriteOutput(target_, bytes_, out_);
  }
}

Output::Output(std::string target, std::ostream& out) : target_(std::move(target)), out_(out) {}

Output::~Output() = default;

OutputSink& Output::Sink() {
  if (!sink_) sink_ = std::make_unique<OutputSink>(target_, out_);
  return *sink_;
}

void Output::Write(std::string_view bytes) { Sink().Write(bytes); }

void Output::Sync() {
  // Does not make a sink, unlike Write and Commit.
  if (sink_) sink_->Sync();
}

// An output that wrote nothing is put in place empty.
void Output::Commit() { Sink().Commit(); }

}  // namespace keyw
