// How a run ends early. There is one way out of the programs besides the
// normal end: an exception of type ProgramEnd carried up to main, which
// restores the terminal, prints the message on standard error and exits with
// the status it holds. Nothing is undone on the way.
#pragma once

#include <stdexcept>
#include <string>

namespace k4 {

// The exit statuses of the programs and the companion tool, named once.
enum ExitStatus : int {
  kExitDone = 0,          // a normal end, a refused backup warning
  kExitFailed = 1,        // a file operation failed, a check found a fault
  kExitRefused = 2,       // a mistake in the arguments or the input, a database
                          // too damaged to be read: nothing was written
  kExitInternal = 70,     // a fault of the tool itself, never of the database
  kExitInterrupted = 130, // stopped with Ctrl-C
};

// A message as it can be printed whole: a control byte (a NUL from a file,
// which would end the text there, an escape that would work on the
// terminal) shown as \xNN; line breaks and tabs stay.
inline std::string PrintableMessage(const std::string& message) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(message.size());
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\n' && c != '\t') || byte == 127) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

class ProgramEnd : public std::runtime_error {
 public:
  // status: the process exit status; message: printed on standard error after
  // the terminal is restored (empty prints nothing).
  ProgramEnd(int status, const std::string& message)
      : std::runtime_error(PrintableMessage(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A file operation that failed. The message names the operation, the DOS
// name, the host path and the system's reason; the exit status is 1.
class FileError : public ProgramEnd {
 public:
  FileError(std::string operation, std::string dosName, std::string hostPath,
            std::string reason)
      : ProgramEnd(kExitFailed, Message(operation, dosName, hostPath, reason)),
        operation_(std::move(operation)),
        dosName_(std::move(dosName)),
        hostPath_(std::move(hostPath)),
        reason_(std::move(reason)) {}
  const std::string& operation() const { return operation_; }
  const std::string& dosName() const { return dosName_; }
  const std::string& hostPath() const { return hostPath_; }
  const std::string& reason() const { return reason_; }

 private:
  // A drive letter with no host directory stands for no host path (the
  // path is "$" and the variable): that is said first, with how to give the
  // drive one, for no operation can succeed until it is set; then the file.
  static std::string Message(const std::string& operation, const std::string& dosName, const std::string& hostPath,
                             const std::string& reason) {
    if (hostPath.starts_with("$")) {
      const std::string set = "(set " + hostPath.substr(1) + ")";
      std::string first = reason;
      if (const std::size_t at = first.find(set); at != std::string::npos) {
        first.replace(at, set.size(), "(set " + hostPath.substr(1) + " to the directory that holds its files)");
      }
      return "error: " + first + "; cannot " + operation + " " + dosName;
    }
    return "error: cannot " + operation + " " + dosName + " (" + hostPath + "): " + reason;
  }

  std::string operation_, dosName_, hostPath_, reason_;
};

// A writer refused because another holds the database lock. The message
// names the directory and the holder; the exit status is 1.
class DatabaseBusy : public ProgramEnd {
 public:
  DatabaseBusy(const std::string& dosDirectory, const std::string& holderProgram, long holderProcess,
               const std::string& since)
      : ProgramEnd(1, "error: the database in " + dosDirectory + " is being changed by " +
                          (holderProgram.empty() ? std::string("another program") : holderProgram) +
                          (holderProcess > 0 ? " (process " + std::to_string(holderProcess) + ")" : "") +
                          (since.empty() ? "" : " since " + since) +
                          "; nothing has been read or changed. Try again when it has ended."),
        holderProgram_(holderProgram),
        holderProcess_(holderProcess),
        since_(since) {}
  const std::string& holderProgram() const { return holderProgram_; }
  long holderProcess() const { return holderProcess_; }
  const std::string& since() const { return since_; }

 private:
  std::string holderProgram_;
  long holderProcess_;
  std::string since_;
};

}  // namespace k4
