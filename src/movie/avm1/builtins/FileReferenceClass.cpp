// flash.net.FileReference and flash.net.FileReferenceList: files the user
// picks in the desktop's file dialog, sent to a server (upload, a multipart
// form POST) or fetched from one into a file the user names (download).
//
// browse, upload and download only check their arguments and answer whether
// they started; the dialog is shown and the transfer runs between frames
// (RunFileReferences), and the object's listeners hear of it: onSelect or
// onCancel, then onOpen, onProgress, and onComplete, onHTTPError or onIOError.
// One dialog is open at a time: a second browse or download while one waits
// answers false.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1::builtins {

namespace {

namespace fs = std::filesystem;

// Files larger than this are not uploaded.
constexpr uint64_t kUploadLimit = uint64_t{100} << 20;

class FileData : public NativeData {
 public:
  enum class Step { Idle, Browse, Save, Upload, Transfer };
  bool list = false;  // a FileReferenceList
  Step step = Step::Idle;
  FileBrowse browse;
  std::string path;  // the chosen file
  std::string url;   // of the upload or download
  std::string fieldName;
  bool upload = false;
  std::unique_ptr<Download> transfer;
  std::vector<uint8_t> received;  // a download's body so far
  uint64_t total = 0;             // the size to report when an upload ends
  bool opened = false;
  std::optional<uint64_t> reported;  // the byte count onProgress told last
};

FileData* DataOf(Object* o) { return o ? dynamic_cast<FileData*>(o->nativeData.get()) : nullptr; }

bool DialogWaiting(Runtime& rt) {
  return std::any_of(rt.fileReferences.begin(), rt.fileReferences.end(), [](Object* o) {
    const FileData* d = DataOf(o);
    return d && (d->step == FileData::Step::Browse || d->step == FileData::Step::Save);
  });
}

void Queue(Runtime& rt, Object* self) {
  if (std::find(rt.fileReferences.begin(), rt.fileReferences.end(), self) == rt.fileReferences.end())
    rt.fileReferences.push_back(self);
}

// An own property of a filter object read through its getter; a getter that
// throws leaves the field missing.
std::optional<Value> OwnField(Activation& act, Object* filter, std::string_view name) {
  if (!filter->Props().Find(name, act.CaseSensitive())) return std::nullopt;
  try {
    Value v = act.Get(filter, name);
    if (v.IsUndefined()) return std::nullopt;
    return v;
  } catch (const ScriptThrow&) {
    return std::nullopt;
  }
}

// The type list of browse: no argument offers every file; otherwise an array
// of at least one object whose own description and extension are not empty
// (their conversions to text may throw, and so may macType's). nullopt when
// the list is not acceptable.
std::optional<std::vector<std::pair<std::string, std::string>>> ReadFilters(Activation& act, Args args) {
  std::vector<std::pair<std::string, std::string>> filters;
  if (args.empty()) return filters;
  auto* array = args[0].IsObject() ? dynamic_cast<ArrayObject*>(args[0].AsObject()) : nullptr;
  if (!array) return std::nullopt;
  const int32_t length = act.ToInt32(act.Get(array, "length"));
  if (length <= 0) return std::nullopt;
  bool valid = true;
  for (int32_t i = 0; i < length; ++i) {
    Value item = act.Get(array, std::to_string(i));
    if (!item.IsObject()) return std::nullopt;
    Object* filter = item.AsObject();
    const std::optional<Value> description = OwnField(act, filter, "description");
    const std::optional<Value> extension = OwnField(act, filter, "extension");
    const std::optional<Value> macType = OwnField(act, filter, "macType");
    const std::string descriptionText = description ? act.ToString(*description) : std::string();
    const std::string extensionText = extension ? act.ToString(*extension) : std::string();
    if (macType) act.ToString(*macType);
    if (descriptionText.empty() || extensionText.empty()) valid = false;
    filters.emplace_back(descriptionText, extensionText);
  }
  if (!valid) return std::nullopt;
  return filters;
}

// Only web addresses with a host are fetched or posted to.
bool IsWebAddress(const std::string& url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), url.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }) &&
        url[scheme.size()] != '/' && url.find('.', scheme.size()) != std::string::npos)
      return true;
  }
  return false;
}

Value MakeDate(Activation& act, fs::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  const double ms = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count());
  Value arg(ms);
  return act.Construct(act.Get(act.rt().global, "Date"), std::span<const Value>(&arg, 1));
}

// name and type from a path; size and the dates too when the file exists.
// Linux keeps no creation time a program can rely on: creationDate is the
// modification time. creator is a Mac file's and stays undefined.
void Describe(Activation& act, Object* ref, const std::string& path) {
  const fs::path p(path);
  act.Set(ref, "name", Value(p.filename().string()));
  if (p.has_extension()) act.Set(ref, "type", Value(p.extension().string()));
  std::error_code ec;
  const uint64_t size = fs::file_size(p, ec);
  if (ec) return;
  act.Set(ref, "size", Value(static_cast<double>(size)));
  const fs::file_time_type modified = fs::last_write_time(p, ec);
  if (ec) return;
  act.Set(ref, "creationDate", MakeDate(act, modified));
  act.Set(ref, "modificationDate", MakeDate(act, modified));
}

void Tell(Activation& act, Object* ref, std::string_view event, std::vector<Value> extra = {}) {
  std::vector<Value> args{Value(ref)};
  args.insert(args.end(), extra.begin(), extra.end());
  BroadcastMessage(act, ref, event, args);
}

// A form field's name or a file name inside a quoted header value.
std::string QuotedPart(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

// The upload's body, as a browser's file form sends it: the file name, the
// file, and the form's submit button.
FetchRequest UploadRequest(const FileData& d, const std::vector<uint8_t>& bytes) {
  const std::string name = QuotedPart(fs::path(d.path).filename().string());
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string boundary = "----------Ij5ae0ae0KM7GI3KM7ei4cH2ei4gL6";
  while (content.find(boundary) != std::string_view::npos) boundary += "x";
  std::string body;
  auto part = [&](const std::string& headers) { body += "--" + boundary + "\r\n" + headers + "\r\n\r\n"; };
  part("Content-Disposition: form-data; name=\"Filename\"");
  body += name + "\r\n";
  part("Content-Disposition: form-data; name=\"" + QuotedPart(d.fieldName) + "\"; filename=\"" + name +
       "\"\r\nContent-Type: application/octet-stream");
  body.append(content);
  body += "\r\n";
  part("Content-Disposition: form-data; name=\"Upload\"");
  body += "Submit Query\r\n--" + boundary + "--\r\n";
  FetchRequest request;
  request.url = d.url;
  request.method = "POST";
  request.mimeType = "multipart/form-data; boundary=" + boundary;
  request.body.assign(body.begin(), body.end());
  return request;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  if (ec || size > kUploadLimit) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The downloaded body goes to a new file beside the chosen one, which takes
// the chosen name once it is complete.
bool SaveDownload(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(partial, path, ec);
  if (ec) fs::remove(partial, ec);
  return !ec;
}

// onProgress, once for each count.
void Progress(Activation& act, Object* ref, FileData& d, uint64_t loaded, uint64_t total) {
  if (d.reported == loaded) return;
  d.reported = loaded;
  Tell(act, ref, "onProgress", {Value(static_cast<double>(loaded)), Value(static_cast<double>(total))});
}

void MakeFileReference(Runtime& rt, Object* self, bool list) {
  auto data = std::make_unique<FileData>();
  data->list = list;
  self->nativeData = std::move(data);
  InitializeBroadcaster(rt, self);
}

// A FileReference for a file of a list: made by flash.net.FileReference as
// it is now, or, where a script took that away, a bare one.
Object* NewFileReference(Activation& act) {
  Object* package = act.Get(act.rt().global, "flash").AsObject();
  package = package ? act.Get(package, "net").AsObject() : nullptr;
  Value ctor = package ? act.Get(package, "FileReference") : Value();
  Value made = ctor.IsObject() ? act.Construct(ctor, {}) : Value();
  if (made.IsObject() && DataOf(made.AsObject())) return made.AsObject();
  Object* bare = act.rt().NewObject();
  MakeFileReference(act.rt(), bare, false);
  return bare;
}

void ShowDialog(Activation& act, Object* ref, FileData& d) {
  const bool save = d.step == FileData::Step::Save;
  d.step = FileData::Step::Idle;
  const std::vector<std::string> paths = act.rt().host.ChooseFiles(d.browse);
  if (paths.empty()) {
    Tell(act, ref, "onCancel");
    return;
  }
  if (d.list) {
    ArrayObject* files = act.rt().NewArray();
    for (const std::string& path : paths) {
      Object* file = NewFileReference(act);
      if (FileData* fd = DataOf(file)) fd->path = path;
      Describe(act, file, path);
      files->Push(act, Value(file));
    }
    act.Set(ref, "fileList", Value(static_cast<Object*>(files)));
    Tell(act, ref, "onSelect");
    return;
  }
  d.path = paths.front();
  Describe(act, ref, d.path);
  if (save) {
    FetchRequest request;
    request.url = d.url;
    request.method = "GET";
    d.received.clear();
    d.opened = false;
    d.reported.reset();
    d.upload = false;
    d.transfer = act.rt().host.StartTransfer(request);
    d.step = FileData::Step::Transfer;
  }
  Tell(act, ref, "onSelect");
}

void StartUpload(Activation& act, Object* ref, FileData& d) {
  d.step = FileData::Step::Transfer;
  d.upload = true;
  d.reported.reset();
  Tell(act, ref, "onOpen");
  if (d.step != FileData::Step::Transfer) return;  // a handler cancelled it
  std::vector<uint8_t> bytes;
  if (!ReadWhole(d.path, bytes)) {
    d.transfer.reset();
    return;
  }
  d.total = bytes.size();
  d.transfer = act.rt().host.StartTransfer(UploadRequest(d, bytes));
}

// Moves a transfer on; false while it is still running.
bool PollTransfer(Activation& act, Object* ref, FileData& d) {
  const bool finished = !d.transfer || d.transfer->Finished();
  const size_t before = d.received.size();
  if (d.transfer) d.transfer->Take(d.received);
  const bool arrived = d.received.size() > before;
  const int status = d.transfer && finished ? d.transfer->Status() : 0;
  const bool answered = arrived || status != 0;
  if (d.upload) {
    if (!finished) return false;
    d.step = FileData::Step::Idle;
    d.transfer.reset();
    if (!answered) {
      Tell(act, ref, "onIOError");
    } else {
      Progress(act, ref, d, d.total, d.total);
      if (status >= 200 && status <= 299)
        Tell(act, ref, "onComplete");
      else
        Tell(act, ref, "onHTTPError", {Value(static_cast<double>(status))});
    }
    return true;
  }
  const uint64_t total = d.transfer ? std::max<uint64_t>(d.transfer->Total(), d.received.size()) : 0;
  const bool failed = !d.transfer || d.transfer->Failed();
  if (answered && !d.opened) {
    d.opened = true;
    Tell(act, ref, "onOpen");
    if (d.step != FileData::Step::Transfer) return true;  // a handler cancelled it
  }
  if (!finished) {
    if (arrived) Progress(act, ref, d, d.received.size(), total);
    return false;
  }
  d.step = FileData::Step::Idle;
  d.transfer.reset();
  const std::vector<uint8_t> body = std::move(d.received);
  d.received.clear();
  const std::string url = d.url;  // handlers may start another transfer
  if (!failed && SaveDownload(d.path, body)) {
    Progress(act, ref, d, body.size(), total);
    Tell(act, ref, "onComplete");
    return true;
  }
  act.rt().host.Trace("Error opening URL '" + url + "'");
  Tell(act, ref, "onIOError");
  // An answer that came reports its bytes after the failure (what a refusal
  // announced is no size of the file).
  if (answered) Progress(act, ref, d, body.size(), body.size());
  return true;
}

Value Browse(Activation& act, Object* self, Args args, bool many) {
  FileData* d = DataOf(self);
  if (!d) return Value(false);
  auto filters = ReadFilters(act, args);
  if (!filters || DialogWaiting(act.rt())) return Value(false);
  d->browse = FileBrowse{};
  d->browse.many = many;
  d->browse.filters = std::move(*filters);
  d->step = FileData::Step::Browse;
  Queue(act.rt(), self);
  return Value(true);
}

NativeFunction Constructor(bool list) {
  return [list](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    MakeFileReference(act.rt(), self, list);
    return Value();
  };
}

}  // namespace

void RunFileReferences(Activation& act) {
  Runtime& rt = act.rt();
  // Dialogs chosen and transfers ended may start others (an upload from
  // onSelect): those run in the same pass, as far as a bounded number of rounds goes.
  for (int round = 0; round < 16 && !rt.fileReferences.empty(); ++round) {
    bool moved = false;
    const std::vector<Object*> refs = rt.fileReferences;
    for (Object* ref : refs) {
      FileData* d = DataOf(ref);
      if (!d) continue;
      switch (d->step) {
        case FileData::Step::Browse:
        case FileData::Step::Save: ShowDialog(act, ref, *d); moved = true; break;
        case FileData::Step::Upload: StartUpload(act, ref, *d); moved = true; break;
        case FileData::Step::Transfer: moved = PollTransfer(act, ref, *d) || moved; break;
        case FileData::Step::Idle: break;
      }
    }
    std::erase_if(rt.fileReferences, [](Object* o) {
      const FileData* d = DataOf(o);
      return !d || d->step == FileData::Step::Idle;
    });
    if (!moved) break;
  }
}

void InstallFileReference(Runtime& rt) {
  Object* package = PackageObject(rt, FlashPackage(rt), "net", kDontEnum | kVersion8);

  Object* proto = rt.NewObject();
  FunctionObject* ctor = rt.NewNative("FileReference", Constructor(false), proto);
  package->DefineValue("FileReference", Value(static_cast<Object*>(ctor)), kDontEnum);
  rt.Method(proto, "browse", [](Activation& act, Object* self, Args args) -> Value {
    return Browse(act, self, args, false);
  });
  rt.Method(proto, "download", [](Activation& act, Object* self, Args args) -> Value {
    FileData* d = DataOf(self);
    if (!d || args.empty()) return Value(false);
    const std::string url = act.ToString(args[0]);
    if (!IsWebAddress(url) || DialogWaiting(act.rt())) return Value(false);
    d->transfer.reset();
    d->browse = FileBrowse{};
    d->browse.save = true;
    d->browse.defaultName = args.size() > 1 && !args[1].IsUndefined()
                                ? act.ToString(args[1])
                                : fs::path(url.substr(0, url.find_first_of("?#"))).filename().string();
    d->url = url;
    d->step = FileData::Step::Save;
    Queue(act.rt(), self);
    return Value(true);
  });
  rt.Method(proto, "upload", [](Activation& act, Object* self, Args args) -> Value {
    FileData* d = DataOf(self);
    if (!d || d->path.empty() || args.empty() || d->step != FileData::Step::Idle) return Value(false);
    const std::string url = act.ToString(args[0]);
    if (!IsWebAddress(url)) return Value(false);
    d->url = url;
    d->fieldName = args.size() > 1 && !args[1].IsUndefined() ? act.ToString(args[1]) : "Filedata";
    if (d->fieldName.empty()) return Value(false);
    d->received.clear();
    d->step = FileData::Step::Upload;
    Queue(act.rt(), self);
    return Value(true);
  });
  rt.Method(proto, "cancel", [](Activation&, Object* self, Args) -> Value {
    if (FileData* d = DataOf(self); d && (d->step == FileData::Step::Transfer || d->step == FileData::Step::Upload)) {
      d->transfer.reset();
      d->received.clear();
      d->step = FileData::Step::Idle;
    }
    return Value();
  });

  Object* listProto = rt.NewObject();
  FunctionObject* listCtor = rt.NewNative("FileReferenceList", Constructor(true), listProto);
  package->DefineValue("FileReferenceList", Value(static_cast<Object*>(listCtor)), kDontEnum);
  rt.Method(listProto, "browse", [](Activation& act, Object* self, Args args) -> Value {
    return Browse(act, self, args, true);
  });
}

}  // namespace quorvane::movie::avm1::builtins
