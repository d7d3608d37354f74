// SharedObject: local shared objects kept as .sol files (AMF0) under the
// player's shared object folder, one folder per host and movie path:
// FOLDER/localhost/path/to/movie.swf/NAME.sol for a movie played from a file.
// getLocal hands out one object per file for the whole run, its data read
// from the file when there is one; flush writes it (an empty object removes
// the file); the player writes every object once more when it stops.

#include <filesystem>
#include <fstream>
#include <system_error>

#include "movie/avm1/builtins/Amf0.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/StatusEvents.h"
#include "movie/display/MovieClip.h"

namespace quorvane::movie::avm1::builtins {

namespace fs = std::filesystem;

namespace {

// The most a shared object may hold on disk; a larger flush fails.
constexpr size_t kMaxSharedObjectBytes = size_t{10} << 20;

class SharedObjectData : public NativeData {
 public:
  std::string name;  // as the file names it
  fs::path file;
};

SharedObjectData* DataOf(Object* o) { return o ? dynamic_cast<SharedObjectData*>(o->nativeData.get()) : nullptr; }

}  // namespace

std::pair<std::string, std::string> SplitMovieUrl(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {"localhost", std::string(url)};
  if (url.substr(0, scheme) == "file") return {"localhost", std::string(url.substr(scheme + 3))};
  std::string_view rest = url.substr(scheme + 3);
  size_t slash = rest.find('/');
  std::string host(rest.substr(0, slash));
  std::string path(slash == std::string_view::npos ? "" : rest.substr(slash));
  if (size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  if (host.empty()) host = "localhost";
  if (size_t query = path.find_first_of("?#"); query != std::string::npos) path.resize(query);
  return {host, path};
}

namespace {

// The path's parts without empty ones; nullopt when one is "." or "..".
std::optional<std::vector<std::string>> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return parts;
}

// The file a shared object lives in, or nullopt for a name or local path the
// player refuses (getLocal answers null then).
std::optional<fs::path> SharedObjectFile(Activation& act, const std::string& name, const Value& localPath) {
  static constexpr std::string_view kInvalid = "~%&\\;:\"',<>?# ";
  if (name.empty() || name.find_first_of(kInvalid) != std::string::npos) return std::nullopt;
  const std::string& folder = act.rt().sharedObjectFolder;
  if (folder.empty()) return std::nullopt;
  display::MovieClip* root = act.rt().host.Level(0);
  const std::string url = root && root->movie ? root->movie->url : std::string("file:///movie.swf");
  auto [host, moviePath] = SplitMovieUrl(url);
  // The host names a folder: one that would lead elsewhere is refused.
  if (host == "." || host == ".." || host.find('/') != std::string::npos) return std::nullopt;
  auto movieParts = PathParts(moviePath);
  auto nameParts = PathParts(name);
  if (!movieParts || !nameParts || nameParts->empty()) return std::nullopt;
  std::vector<std::string> dirParts = *movieParts;
  if (!localPath.IsNullish()) {
    // A local path must lead to the movie (a prefix of its own path).
    auto local = PathParts(act.ToString(localPath));
    if (!local || local->size() > movieParts->size() ||
        !std::equal(local->begin(), local->end(), movieParts->begin()))
      return std::nullopt;
    dirParts = *local;
  }
  fs::path file = fs::path(folder) / host;
  for (const auto& part : dirParts) file /= part;
  for (size_t i = 0; i + 1 < nameParts->size(); ++i) file /= (*nameParts)[i];
  file /= nameParts->back() + ".sol";
  return file;
}

Object* DataObject(Activation& act, Object* self) {
  Value data = act.Get(self, "data");
  return data.AsObject();
}

// The file's bytes: header, name, then each property of data.
std::vector<uint8_t> SolBytes(Activation& act, const std::string& name, Object* data) {
  Amf0Writer body(act, Amf0Writer::Arrays::Ecma);
  body.WriteName(name);
  body.WriteU32(0);  // AMF version 0
  if (data) {
    for (const auto& key : [&] {
           std::vector<std::string> keys;
           data->Props().ForEach([&](const std::string& k, const Property& p) {
             if (!(p.flags & kDontEnum)) keys.push_back(k);
           });
           return keys;
         }()) {
      const Property* p = data->Props().Find(key, true);
      if (!p || (!p->IsVirtual() && p->value.IsObject() && p->value.AsObject()->IsFunction())) continue;
      body.WriteName(key);
      body.WriteValue(p->IsVirtual() ? Value() : p->value);
      body.WriteU8(0);
    }
  }
  static constexpr uint8_t kSignature[] = {'T', 'C', 'S', 'O', 0, 4, 0, 0, 0, 0};
  std::vector<uint8_t> file = {0x00, 0xbf};
  const uint32_t length = static_cast<uint32_t>(sizeof(kSignature) + body.Bytes().size());
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
  file.insert(file.end(), std::begin(kSignature), std::end(kSignature));
  file.insert(file.end(), body.Bytes().begin(), body.Bytes().end());
  return file;
}

bool HasEntries(Object* data) {
  bool any = false;
  if (data) data->Props().ForEach([&](const std::string&, const Property& p) { any = any || !(p.flags & kDontEnum); });
  return any;
}

// Reads a .sol file's properties into data; what is damaged ends the reading.
void ReadSol(Activation& act, const fs::path& file, Object* data) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > kMaxSharedObjectBytes + 64 || bytes.size() < 16 || bytes[0] != 0x00 || bytes[1] != 0xbf ||
      std::string_view(reinterpret_cast<const char*>(bytes.data() + 6), 4) != "TCSO")
    return;
  Amf0Reader reader(act, std::span<const uint8_t>(bytes).subspan(16));
  if (!reader.ReadName()) return;
  for (int i = 0; i < 4; ++i) reader.ReadU8();
  while (!reader.AtEnd()) {
    auto key = reader.ReadName();
    if (!key) return;
    auto value = reader.ReadValue();
    if (!value || !reader.ReadU8()) return;
    act.Set(data, *key, *value);
  }
}

}  // namespace

bool FlushSharedObject(Activation& act, Object* self) {
  SharedObjectData* so = DataOf(self);
  if (!so) return false;
  Object* data = DataObject(act, self);
  std::error_code ec;
  if (!HasEntries(data)) {
    fs::remove(so->file, ec);
    return true;
  }
  const std::vector<uint8_t> bytes = SolBytes(act, so->name, data);
  if (bytes.size() > kMaxSharedObjectBytes) return false;
  fs::create_directories(so->file.parent_path(), ec);
  // Written beside the file and renamed over it, so a failed write keeps the old one.
  fs::path temporary = so->file;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, so->file, ec);
  return !ec;
}

void InstallSharedObject(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = MakeClass(rt, "SharedObject", proto, [](Activation&, Object*, Args) -> Value {
    return Value();
  });
  rt.Method(ctor, "getLocal", [](Activation& act, Object*, Args args) -> Value {
    const std::string name = act.ToString(Arg(args, 0));
    auto file = SharedObjectFile(act, name, Arg(args, 1));
    if (!file) return Value::Null();
    Runtime& rt = act.rt();
    const std::string key = file->string();
    if (auto it = rt.sharedObjects.find(key); it != rt.sharedObjects.end()) return Value(it->second);
    Value sharedObjectCtor = act.Get(rt.global, "SharedObject");
    Object* self = rt.NewObject();
    if (Object* c = sharedObjectCtor.AsObject()) {
      Value p = act.Get(c, "prototype");
      if (p.IsObject()) self->SetProto(p.AsObject());
    }
    auto data = std::make_unique<SharedObjectData>();
    data->name = name.substr(name.rfind('/') + 1);
    data->file = *file;
    self->nativeData = std::move(data);
    Object* values = rt.NewObject();
    self->DefineValue("data", Value(values), kDontEnum | kDontDelete);
    rt.sharedObjects.emplace(key, self);
    ReadSol(act, *file, values);
    return Value(self);
  });
  rt.Method(ctor, "getRemote", [](Activation&, Object*, Args) -> Value { return Value::Null(); });
  rt.Method(ctor, "deleteAll", [](Activation&, Object*, Args) -> Value { return Value(false); });
  rt.Method(ctor, "getDiskUsage", [](Activation&, Object*, Args) -> Value { return Value(0.0); });
  rt.Method(proto, "flush", [](Activation& act, Object* self, Args) -> Value {
    if (!DataOf(self)) return Value();
    const bool ok = FlushSharedObject(act, self);
    if (ok)
      SendStatus(act, self, "status", "SharedObject.Flush.Success");
    else
      SendStatus(act, self, "error", "SharedObject.Flush.Failed");
    return Value(ok);
  });
  rt.Method(proto, "clear", [](Activation& act, Object* self, Args) -> Value {
    SharedObjectData* so = DataOf(self);
    if (!so) return Value();
    if (Object* data = DataObject(act, self)) {
      std::vector<std::string> keys;
      data->Props().ForEach([&](const std::string& k, const Property&) { keys.push_back(k); });
      for (const auto& k : keys) data->Delete(act, k);
    }
    std::error_code ec;
    fs::remove(so->file, ec);
    return Value();
  });
  rt.Method(proto, "getSize", [](Activation& act, Object* self, Args) -> Value {
    SharedObjectData* so = DataOf(self);
    if (!so) return Value();
    Object* data = DataObject(act, self);
    if (!HasEntries(data)) return Value(0.0);
    return Value(static_cast<double>(SolBytes(act, so->name, data).size()));
  });
  rt.Method(proto, "close", [](Activation&, Object*, Args) -> Value { return Value(); });
  rt.Method(proto, "connect", [](Activation&, Object*, Args) -> Value { return Value(false); });
  rt.Method(proto, "send", [](Activation&, Object*, Args) -> Value { return Value(); });
  rt.Method(proto, "setFps", [](Activation&, Object*, Args) -> Value { return Value(false); });
}

}  // namespace quorvane::movie::avm1::builtins
