/*
 * Profiles the whole process by having a timer raise SIGPROF and storing a backtrace at each
 * signal. CPUProfile drives this: it arms onProf, sleeps, stops the timer, counts equal stacks and
 * passes them through encode and gzip. The handler shares theSampler with it, whose buffer must be
 * in place before `on` is set and must outlive the last running handler. Names come from
 * symbolize, which searches the symbol tables of the loaded ELF files and also answers FunctionAt.
 */
#include "internal/dravo/pprof/cpu.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "base/format.h"
#include "base/task.h"

namespace dravo::pprof {
namespace {

// 100 samples a second of CPU time, as profile tools expect by default.
constexpr auto kPeriod = std::chrono::milliseconds(10);
// backtrace starts at the innermost frame, so a deeper stack loses its outermost callers.
// CPUProfile drops two entries, leaving at most 62.
constexpr int kMaxFrames = 64;
// Enough for about 160 CPU seconds; later samples are dropped.
constexpr size_t kMaxSamples = 1 << 14;

struct sample {
  int depth;
  void* pc[kMaxFrames];
};

// What the signal handler writes into; set up before the timer starts and torn down after
// every handler has left.
struct sampler {
  std::atomic<bool> on{false};
  std::atomic<int> inHandler{0};
  // Keeps counting when the buffer is full, so it must be clamped to kMaxSamples before use as a
  // length.
  std::atomic<size_t> next{0};
  sample* buf = nullptr;
};
sampler theSampler;
std::atomic<bool> profiling{false};

void onProf(int, siginfo_t*, void*) {
  // The signal can land between a failed call and the code that reads its errno.
  const int saved = errno;
  // Counted in before `on` is read: the other way round, CPUProfile could see a zero count while
  // this handler is about to write.
  theSampler.inHandler.fetch_add(1, std::memory_order_acq_rel);
  if (theSampler.on.load(std::memory_order_acquire)) {
    // Handlers can run on several threads at once; the atomic increment gives each its own slot.
    const size_t i = theSampler.next.fetch_add(1, std::memory_order_relaxed);
    if (i < kMaxSamples) theSampler.buf[i].depth = backtrace(theSampler.buf[i].pc, kMaxFrames);
  }
  theSampler.inHandler.fetch_sub(1, std::memory_order_acq_rel);
  errno = saved;
}

// --- The protocol buffer writer -----------------------------------------------------------

class proto {
 public:
  // Seven bits at a time, lowest first, the high bit set on all bytes but the last. 300 is 0x12C:
  // the first byte is 0xAC, 2 remains, and the output is AC 02.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(char(v | 0x80));
      v >>= 7;
    }
    out_.push_back(char(v));
  }
  void tag(int field, int wire) { varint(uint64_t(field) << 3 | uint64_t(wire)); }
  void number(int field, uint64_t v) {
    tag(field, 0);
    varint(v);
  }
  void bytes(int field, std::string_view b) {
    tag(field, 2);
    varint(b.size());
    out_.append(b);
  }
  // The length in front counts bytes, not values, so the list is encoded apart first: {1, 300}
  // becomes 01 AC 02, length 3.
  void packed(int field, const std::vector<uint64_t>& vs) {
    proto p;
    for (uint64_t v : vs) p.varint(v);
    bytes(field, p.out_);
  }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// --- Symbols -------------------------------------------------------------------------------

struct loadedObject {
  std::string path;
  // Memory address minus bias is the address that the file's symbol table uses.
  uintptr_t bias = 0;
  std::string buildID;
  struct segment {
    uintptr_t start, limit, offset;
  };
  std::vector<segment> code;  // executable segments, in memory
};

std::string selfPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::vector<loadedObject> loadedObjects() {
  std::vector<loadedObject> out;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& list = *static_cast<std::vector<loadedObject>*>(data);
        loadedObject o;
        // The main program is reported first and without a name, so it takes the path of the
        // executable. A later nameless object keeps an empty path, and symbolize passes over it.
        o.path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : (list.empty() ? selfPath() : "");
        o.bias = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; i++) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            o.code.push_back({o.bias + ph.p_vaddr, o.bias + ph.p_vaddr + ph.p_memsz, ph.p_offset});
          } else if (ph.p_type == PT_NOTE && o.buildID.empty()) {
            // Notes: name size, description size, type, then both, each padded to 4 bytes.
            auto* p = reinterpret_cast<const unsigned char*>(o.bias + ph.p_vaddr);
            const unsigned char* end = p + ph.p_memsz;
            while (p + sizeof(ElfW(Nhdr)) <= end) {
              auto* n = reinterpret_cast<const ElfW(Nhdr)*>(p);
              const unsigned char* name = p + sizeof(ElfW(Nhdr));
              // Rounds up to a multiple of 4: 4 stays 4, 5 becomes 8.
              const unsigned char* desc = name + ((n->n_namesz + 3) & ~3u);
              if (desc + n->n_descsz > end) break;
              if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                for (unsigned j = 0; j < n->n_descsz; j++) o.buildID += base::Sprintf("%02x", unsigned(desc[j]));
                break;
              }
              p = desc + ((n->n_descsz + 3) & ~3u);
            }
          }
        }
        list.push_back(std::move(o));
        return 0;
      },
      &out);
  return out;
}

// The function symbols of one ELF file, read from its mapped sections (its full symbol table
// when it has one, else the dynamic one).
class elfSymbols {
 public:
  // A failure to open, stat or map leaves data_ null and funcs_ empty, so at() finds nothing. The
  // size test lets read() look at the header at once; the mapping outlives the descriptor.
  explicit elfSymbols(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > off_t(sizeof(ElfW(Ehdr)))) {
      void* m = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (m != MAP_FAILED) {
        data_ = static_cast<const char*>(m);
        size_ = size_t(st.st_size);
      }
    }
    ::close(fd);
    if (data_ != nullptr) read();
  }
  ~elfSymbols() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  }
  elfSymbols(const elfSymbols&) = delete;
  elfSymbols& operator=(const elfSymbols&) = delete;

  // The raw name of the function that holds the file-relative address.
  std::string_view at(uintptr_t addr) const {
    // Finds the first function that starts after addr, then steps back one. With functions at
    // 0x100 (size 0x20) and 0x200, 0x110 yields the first; 0x130 is past its end and yields
    // nothing.
    auto it = std::upper_bound(funcs_.begin(), funcs_.end(), addr,
                               [](uintptr_t a, const func& f) { return a < f.start; });
    if (it == funcs_.begin()) return {};
    --it;
    // A symbol of size 0 counts as one byte long, so it matches only its start address.
    if (addr >= it->start + std::max<uintptr_t>(it->size, 1)) return {};
    return it->name;
  }

 private:
  struct func {
    uintptr_t start, size;
    std::string_view name;
  };

  // Subtracts because off + len, both read from the file, could wrap around and pass the test.
  bool inside(uint64_t off, uint64_t len) const { return off <= size_ && len <= size_ - off; }

  void read() {
    auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(data_);
    if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return;
    if (eh->e_shentsize != sizeof(ElfW(Shdr)) || !inside(eh->e_shoff, uint64_t(eh->e_shnum) * sizeof(ElfW(Shdr)))) return;
    auto* sh = reinterpret_cast<const ElfW(Shdr)*>(data_ + eh->e_shoff);
    // The dynamic table is read only when the full one yielded no function, as in a stripped file.
    for (uint32_t want : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)}) {
      for (int i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_type != want || sh[i].sh_link >= eh->e_shnum) continue;
        const ElfW(Shdr)& strs = sh[sh[i].sh_link];
        if (!inside(sh[i].sh_offset, sh[i].sh_size) || !inside(strs.sh_offset, strs.sh_size)) continue;
        auto* syms = reinterpret_cast<const ElfW(Sym)*>(data_ + sh[i].sh_offset);
        for (size_t j = 0; j < sh[i].sh_size / sizeof(ElfW(Sym)); j++) {
          const int type = ELF64_ST_TYPE(syms[j].st_info);
          if ((type != STT_FUNC && type != STT_GNU_IFUNC) || syms[j].st_value == 0 || syms[j].st_name >= strs.sh_size) continue;
          const char* name = data_ + strs.sh_offset + syms[j].st_name;
          funcs_.push_back({syms[j].st_value, syms[j].st_size, std::string_view(name, strnlen(name, strs.sh_size - syms[j].st_name))});
        }
      }
      if (!funcs_.empty()) break;
    }
    // at() needs this order for its binary search. Aliases at one address all stay, and which one
    // at() returns is not fixed.
    std::sort(funcs_.begin(), funcs_.end(), [](const func& a, const func& b) { return a.start < b.start; });
  }

  const char* data_ = nullptr;
  size_t size_ = 0;
  std::vector<func> funcs_;
};

std::string demangle(std::string_view raw) {
  std::string name(raw);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && d ? std::string(d.get()) : name;
}

std::string symbolize(uintptr_t pc, const std::vector<loadedObject>& objects) {
  // Symbol tables stay cached for the life of the process, one for each path; a file that could
  // not be read is cached too and not tried again. The lock covers both the first read and the
  // lookup.
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<elfSymbols>> files;
  for (const loadedObject& o : objects) {
    for (const auto& s : o.code) {
      if (pc < s.start || pc >= s.limit || o.path.empty()) continue;
      std::lock_guard lock(mu);
      auto& syms = files[o.path];
      if (!syms) syms = std::make_unique<elfSymbols>(o.path);
      if (auto raw = syms->at(pc - o.bias); !raw.empty()) return demangle(raw);
    }
  }
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(pc), &info) != 0 && info.dli_sname != nullptr) return demangle(info.dli_sname);
  return {};
}

// --- The profile -----------------------------------------------------------------------------

std::string encode(const std::map<std::vector<uintptr_t>, int64_t>& stacks, int64_t startNanos,
                   int64_t durationNanos) {
  const std::vector<loadedObject> objects = loadedObjects();
  // Both start with the same entry, so strings.size() is the number of the next new string:
  // samples gets 1, count 2, cpu 3.
  std::vector<std::string> strings{""};
  std::map<std::string, uint64_t> stringIDs{{"", 0}};
  auto str = [&](const std::string& s) {
    auto [it, fresh] = stringIDs.emplace(s, strings.size());
    if (fresh) strings.push_back(s);
    return it->second;
  };
  const int64_t period = std::chrono::duration_cast<std::chrono::nanoseconds>(kPeriod).count();

  proto out;
  // The order of the two calls below gives the order of the values in each sample: count, then CPU
  // time.
  auto valueType = [&](int field, const std::string& type, const std::string& unit) {
    proto v;
    v.number(1, str(type));
    v.number(2, str(unit));
    out.bytes(field, v.str());
  };
  valueType(1, "samples", "count");
  valueType(1, "cpu", "nanoseconds");

  // Mappings: the executable segments of every loaded object, numbered from 1.
  struct mapping {
    uintptr_t start, limit;
    uint64_t id;
  };
  std::vector<mapping> maps;
  std::string mapBytes;
  for (const loadedObject& o : objects) {
    for (const auto& s : o.code) {
      proto m;
      const uint64_t id = maps.size() + 1;
      m.number(1, id);
      m.number(2, s.start);
      m.number(3, s.limit);
      m.number(4, s.offset);
      m.number(5, str(o.path));
      m.number(6, str(o.buildID));
      m.number(7, 1);  // has functions
      maps.push_back({s.start, s.limit, id});
      proto wrap;
      wrap.bytes(3, m.str());
      mapBytes += wrap.str();
    }
  }

  std::map<uintptr_t, uint64_t> locations;
  std::map<std::string, uint64_t> functions;
  std::string sampleBytes, locationBytes, functionBytes;
  for (const auto& [stack, count] : stacks) {
    std::vector<uint64_t> ids;
    for (uintptr_t pc : stack) {
      // The ID is worked out before the insertion, so the first address gets 1. A known address
      // only adds its ID to the sample.
      auto [it, fresh] = locations.emplace(pc, locations.size() + 1);
      ids.push_back(it->second);
      if (!fresh) continue;
      proto loc;
      loc.number(1, it->second);
      for (const mapping& m : maps) {
        if (pc >= m.start && pc < m.limit) loc.number(2, m.id);
      }
      loc.number(3, pc);
      if (std::string name = symbolize(pc, objects); !name.empty()) {
        auto [fn, newFn] = functions.emplace(name, functions.size() + 1);
        if (newFn) {
          proto f;
          f.number(1, fn->second);
          f.number(2, str(name));
          f.number(3, str(name));
          proto wrap;
          wrap.bytes(5, f.str());
          functionBytes += wrap.str();
        }
        proto line;
        line.number(1, fn->second);
        loc.bytes(4, line.str());
      }
      proto wrap;
      wrap.bytes(4, loc.str());
      locationBytes += wrap.str();
    }
    proto s;
    s.packed(1, ids);
    // In the order of the valueType calls: a stack seen 3 times gives 3 and 30,000,000
    // nanoseconds.
    s.packed(2, {uint64_t(count), uint64_t(count * period)});
    proto wrap;
    wrap.bytes(2, s.str());
    sampleBytes += wrap.str();
  }
  proto rest;
  proto periodType;
  periodType.number(1, str("cpu"));
  periodType.number(2, str("nanoseconds"));
  rest.bytes(11, periodType.str());
  rest.number(12, uint64_t(period));
  rest.number(9, uint64_t(startNanos));
  rest.number(10, uint64_t(durationNanos));
  // The string table goes last, once every string has its number.
  for (const std::string& s : strings) rest.bytes(6, s);
  // Top-level protocol buffer fields can come in any order, so the separately built parts are
  // simply joined.
  return out.str() + sampleBytes + mapBytes + locationBytes + functionBytes + rest.str();
}

base::Result<std::string> gzip(const std::string& data) {
  z_stream zs{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return base::Err("pprof: gzip: cannot start");
  }
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can take all
  // the input and end the stream.
  std::string out(deflateBound(&zs, uLong(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return base::Err("pprof: gzip: incomplete");
  return out;
}

}  // namespace

std::string FunctionAt(uintptr_t pc) { return symbolize(pc, loadedObjects()); }

base::Result<std::string> CPUProfile(base::Duration d, std::stop_token st) {
  if (profiling.exchange(true)) return base::Err("Could not enable CPU profiling: cpu profiling already in use");
  // Clears the flag on every way out. Declared before buf, it is destroyed after it, so the next
  // profile starts only once this buffer is gone.
  struct release {
    ~release() { profiling = false; }
  } done;

  std::vector<sample> buf(kMaxSamples);
  // The unwinder loads its library on first use: not inside the signal handler.
  void* warm[2];
  backtrace(warm, 2);
  theSampler.buf = buf.data();
  theSampler.next = 0;
  theSampler.on = true;

  struct sigaction sa {};
  sa.sa_sigaction = onProf;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  struct sigaction old {};
  if (::sigaction(SIGPROF, &sa, &old) != 0) {
    theSampler.on = false;
    return base::Err(base::Errorf("pprof: sigaction: %s", std::strerror(errno)));
  }
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(kPeriod).count();
  // The interval and the first expiry, both 10,000 microseconds. ITIMER_PROF runs on the CPU time
  // of all threads together, so an idle process gets no samples.
  itimerval timer{{0, usec}, {0, usec}};
  const auto start = std::chrono::system_clock::now();
  const auto began = std::chrono::steady_clock::now();
  if (::setitimer(ITIMER_PROF, &timer, nullptr) != 0) {
    theSampler.on = false;
    ::sigaction(SIGPROF, &old, nullptr);
    return base::Err(base::Errorf("pprof: setitimer: %s", std::strerror(errno)));
  }
  base::SleepFor(d, st);
  // The order matters: timer off, `on` cleared, running handlers waited for, old action restored
  // last. The default action of SIGPROF ends the process, so a tick after an early restore could
  // kill it.
  itimerval off{};
  ::setitimer(ITIMER_PROF, &off, nullptr);
  theSampler.on = false;
  // A handler that already read `on` may still be writing its sample.
  while (theSampler.inHandler.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  ::sigaction(SIGPROF, &old, nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - began;

  // Stacks without the handler and the signal's return frame; callers' addresses moved back
  // into their call instruction.
  std::map<std::vector<uintptr_t>, int64_t> stacks;
  const size_t n = std::min(theSampler.next.load(), kMaxSamples);
  theSampler.buf = nullptr;
  for (size_t i = 0; i < n; i++) {
    std::vector<uintptr_t> stack;
    // Frame 2 is the interrupted instruction and is exact. The others are return addresses: after
    // a 5-byte call at 0x1000 that is 0x1005, which may belong to the next function, while 0x1004
    // is inside the call.
    for (int f = 2; f < buf[i].depth; f++) {
      const auto pc = reinterpret_cast<uintptr_t>(buf[i].pc[f]);
      stack.push_back(f == 2 ? pc : pc - 1);
    }
    if (!stack.empty()) stacks[stack]++;
  }
  const auto nanos = [](auto t) { return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count()); };
  return gzip(encode(stacks, nanos(start.time_since_epoch()), nanos(elapsed)));
}

}  // namespace dravo::pprof
