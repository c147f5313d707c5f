// How much the DOS file services cost over the bare system calls, on the
// access pattern of the census and the rewriting of references: open,
// transfer one record, close, for every record of INDIV2.DAT.
//
// Prints one line per round, the ratios for reads and for writes alone, and
// last "files/raw R": the time through the services over the time of raw
// pread/pwrite of the same records on one descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"

namespace {

constexpr int kRecordLength = 92;
constexpr int kRecords = 32767;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Times {
  double reads = 0;
  double writes = 0;
  double total() const { return reads + writes; }
};

// Every record read, then every record written back, open-transfer-close
// each time.
Times ThroughServices(k4::FileServices& files, const std::string& dosName, std::uint64_t& sum) {
  std::array<std::uint8_t, kRecordLength> record{};
  Times t;
  auto start = Clock::now();
  for (int n = 2; n <= kRecords + 1; ++n) {
    const k4::FileHandle h = files.OpenRecords(dosName, kRecordLength);
    files.ReadRecord(h, n, record);
    files.Close(h);
    sum += record[0];
  }
  t.reads = Seconds(start);
  start = Clock::now();
  for (int n = 2; n <= kRecords + 1; ++n) {
    record[0] = static_cast<std::uint8_t>(n);
    const k4::FileHandle h = files.OpenRecords(dosName, kRecordLength);
    files.WriteRecord(h, n, record);
    files.Close(h);
  }
  t.writes = Seconds(start);
  return t;
}

Times Raw(int fd, std::uint64_t& sum) {
  std::array<std::uint8_t, kRecordLength> record{};
  Times t;
  auto start = Clock::now();
  for (int n = 2; n <= kRecords + 1; ++n) {
    if (::pread(fd, record.data(), record.size(), static_cast<off_t>(n - 1) * kRecordLength) != kRecordLength) {
      std::abort();
    }
    sum += record[0];
  }
  t.reads = Seconds(start);
  start = Clock::now();
  for (int n = 2; n <= kRecords + 1; ++n) {
    record[0] = static_cast<std::uint8_t>(n);
    if (::pwrite(fd, record.data(), record.size(), static_cast<off_t>(n - 1) * kRecordLength) != kRecordLength) {
      std::abort();
    }
  }
  t.writes = Seconds(start);
  return t;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrl4-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  const std::string hostFile = dir + "/INDIV2.DAT";
  {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kRecords + 1) * kRecordLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::FILE* f = std::fopen(hostFile.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::perror(hostFile.c_str());
      return 1;
    }
  }

  int status = 0;
  try {
    // The programs name the file the DOS way, on a drive mapped to the folder.
    auto files = k4::MakeHostFileServices([&dir](const char* name) -> const char* {
      return std::string(name) == "KESTRL4_DRIVE_C" ? dir.c_str() : nullptr;
    });
    const std::string dosName = "C:\\indiv2.dat";
    const int fd = ::open(hostFile.c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("cannot open " + hostFile);

    std::uint64_t sum = 0;
    Times services, raw;
    for (int round = 1; round <= kRounds; ++round) {
      // Alternate the order so that neither way always runs on a warmer cache.
      Times s, r;
      if (round % 2 == 1) {
        s = ThroughServices(*files, dosName, sum);
        r = Raw(fd, sum);
      } else {
        r = Raw(fd, sum);
        s = ThroughServices(*files, dosName, sum);
      }
      services.reads += s.reads;
      services.writes += s.writes;
      raw.reads += r.reads;
      raw.writes += r.writes;
      std::printf("round %d: %d records; services read %.0f ns, write %.0f ns; raw read %.0f ns, write %.0f ns\n",
                  round, kRecords, s.reads * 1e9 / kRecords, s.writes * 1e9 / kRecords, r.reads * 1e9 / kRecords,
                  r.writes * 1e9 / kRecords);
    }
    ::close(fd);
    std::printf("checksum %llu\n", static_cast<unsigned long long>(sum));
    std::printf("reads files/raw %.2f\n", services.reads / raw.reads);
    std::printf("writes files/raw %.2f\n", services.writes / raw.writes);
    std::printf("files/raw %.2f\n", services.total() / raw.total());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  std::filesystem::remove_all(dir);
  return status;
}
