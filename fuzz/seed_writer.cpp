// Writes the generated seeds of the fuzz targets: files the program itself writes (a ".880" file, a
// DBF export, a day file, a monthly archive, the settings file) and the archives of the small and the
// demo data directory, each in the form its target takes. The demo's parameter table is no seed: with
// its four thousand records a run takes half a second. Run by the build:
//
//   fuzz_seed_writer OUT_DIR DEMO_DATA_DIR
//
// OUT_DIR/<target>/ gets the seeds of each target. Hand-made seeds and the reproducers of findings
// are kept in the source tree (fuzz/seeds/<target>/) instead.

#include <gsf/gsf.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dbf_exchange.h"
#include "measurement/protocol_archive.h"
#include "measurement/protocol_file.h"
#include "model/app_state.h"
#include "model/common_params.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "support/document_fixture.h"
#include "support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Ends with '/', as the paths are made by plain concatenation; main sets it before the first seed
// is written.
std::string g_Out;

// Names must differ within a target, since a second seed of the same name replaces the first. A
// failed write aborts the process, so the build stops instead of going on with a seed missing.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_Out + target);
  std::ofstream out(g_Out + target + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) fuzz::PropertyFailed("cannot write the seed " + target + "/" + name);
}

// The targets with two input forms read the choice from byte 0 and take the rest as data: mode 1
// before {0x41} gives {0x01, 0x41}. In the table and tree seeds an even mode goes before an
// archive file as it is, an odd one before its inflated records.
Bytes WithMode(std::uint8_t mode, const Bytes& bytes) {
  Bytes out{mode};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Gives the records behind the gzip layer, for the odd modes; the table target packs them again
// with GzipMember before the program reads them.
Bytes Inflated(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) fuzz::PropertyFailed("cannot open " + path);
  Bytes out;
  char buffer[65536];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  gzclose(file);
  return out;
}

// The document with a value of every kind set by the user, named objects, at another level.
void DocumentSeeds(fuzz::DocumentFixture& fixture) {
  app::CGVZ880Doc& doc = fixture.doc();
  Put("document_load", "start.880", fixture.StartFile());
  // Set as text, the way a user enters them. A name the tree does not have is skipped, and the
  // seed is then written without that value.
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"Lo.L", "-12.5"}, {"F.tim", "30"}, {"t.Stp", "01:30"}, {"n.nAm", "OB.1"}, {"rEGL", "Включен"},
           {"Addr", "17"}, {"bPS", "19200"}, {"Node", "3"}}) {
    if (model::Parameter* p = doc.m_pMainTree->FindParameterRecursive(name, -1)) p->SetFromText(value);
  }
  doc.m_strObjectNames[0] = "Печь №1";
  doc.m_strObjectNames[117] = "Сушка";
  Put("document_load", "values.880", fixture.Store());

  // The export writes to a path, so it goes through the work folder and is read back. It comes
  // after the values above are set and therefore carries them.
  const std::string dbf = fuzz::WorkFolder() + "export.dbf";
  if (!app::ExportDbfFile(doc, dbf)) fuzz::PropertyFailed("the DBF export failed");
  Put("dbf_import", "export.dbf", platform::ReadWholeFile(dbf));

  platform::ArchiveWriter head;
  doc.m_CommonParams.Store(head);
  Put("element_archive", "common-params", head.bytes());

  // Level and modification are changed before the structure is built, so the stored file belongs
  // to this state and not to the fixture's start.
  model::theAppState().m_nAccessLevel = model::kAccessMiddle;
  doc.SetModification(3);
  doc.BuildStructure();
  Put("document_load", "middle-mod3.880", fixture.Store());
  // The fixture is one shared object: this puts back the full level and the start file, and aborts
  // if the document then differs from its start.
  fixture.Restore();
}

void ArchiveSeeds(const std::string& demo) {
  const std::string small = fuzz::SmallDataDirectory();
  Put("table_archive", "small-file", WithMode(0, platform::ReadWholeFile(small + "parameters_m.zip")));
  Put("table_archive", "small-records", WithMode(1, Inflated(small + "parameters_m.zip")));
  const char* trees[] = {"gvz880_m_max.tree.zip", "gvz880_m_max.tree.op.zip", "gvz880_m_max.tree.h.zip"};
  // Bit 0 of the mode is the form and the bits above it are the tree's place in the list: the
  // third tree (t = 2) gets 4 as a file and 5 as records. A new order of the list would change
  // which tree a mode goes with.
  for (std::uint8_t t = 0; t < 3; ++t) {
    Put("tree_archive", std::string("small-file-") + trees[t], WithMode(t << 1, platform::ReadWholeFile(small + trees[t])));
    Put("tree_archive", std::string("small-records-") + trees[t], WithMode((t << 1) | 1, Inflated(small + trees[t])));
  }
  Put("help_file", "small-tooltip.dat", platform::ReadWholeFile(small + "tooltip.dat"));
  // The demo seeds are optional, and tooltip.dat alone decides: where it exists, the tree archive
  // is expected beside it. Mode 2 is 1 << 1, the second tree of the list above in its file form.
  if (fs::exists(demo + "tooltip.dat")) {
    Put("help_file", "demo-tooltip.dat", platform::ReadWholeFile(demo + "tooltip.dat"));
    Put("tree_archive", "demo-file-op", WithMode(2, platform::ReadWholeFile(demo + "gvz880_m_max.tree.op.zip")));
  }
}

measurement::ProtocolRecord Record(std::int64_t time, const char* name, std::uint8_t index, bool error, Bytes data) {
  measurement::ProtocolRecord r;
  r.time = time;
  r.name_cp1251 = name;
  r.index = index;
  r.error = error;
  r.data = std::move(data);
  return r;
}

void ProtocolSeeds() {
  const std::string day = fuzz::WorkFolder() + "07-03-2008.log";
  {
    // The inner scope ends the writer before the file is read back below, so the seed cannot miss
    // anything still held by it.
    measurement::ProtocolFile file(day, measurement::ProtocolOpen::Append);
    // Taken as Unix seconds this is 09:00 UTC on the day in the file's name; the largest offset,
    // 7200, ends the records at 11:00.
    const std::int64_t t = 1204880400;
    // Names and indexes are those of rows in ExportColumns; its t.Stp column gets no record. Two
    // records share a time, and the failed reads come once without data and once with four bytes.
    for (const auto& r : {Record(t, "rEAd", 0, false, {0x41, 0xB4, 0x00, 0x00}), Record(t, "rEAd", 1, true, {}),
                          Record(t + 1, "Lo.L", 2, false, {0x10, 0x7D}), Record(t + 3600, "F.tim", 3, false, {30}),
                          Record(t + 3600, "rEGL", 0, false, {1}), Record(t + 3601, "n.nAm", 0, false, {48, 22, 0, 2}),
                          Record(t + 7200, "rEAd", 0, true, {0xF5, 0, 0, 0x0A})}) {
      if (!measurement::WriteProtocolRecord(r, file)) fuzz::PropertyFailed("cannot write the day file seed");
    }
  }
  Put("day_log", "07-03-2008.log", platform::ReadWholeFile(day));
  Put("day_workbook", "07-03-2008.log", platform::ReadWholeFile(day));

  const std::string month = fuzz::WorkFolder() + "03-2008.var";
  {
    // The same day file is added under two names, which gives the archive two streams. The scope
    // closes the archive before it is read as a whole and then opened with libgsf.
    measurement::ProtocolArchive archive(month, true);
    if (!archive.AddFile("07-03-2008.log", day, false) || !archive.AddFile("08-03-2008.log", day, false)) {
      fuzz::PropertyFailed("cannot write the monthly archive seed: " + archive.error());
    }
  }
  Put("monthly_archive", "03-2008.var", WithMode(0, platform::ReadWholeFile(month)));
  // The stream of one day as the archive holds it, for the target's wrapped form.
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(month.c_str(), &error);
  GsfInfile* root = input ? gsf_infile_msole_new(input, &error) : nullptr;
  // Each step passes a null on to the next, so the one check below covers the open, the container
  // and the stream.
  GsfInput* stream = root ? gsf_infile_child_by_name(root, "07-03-2008.log") : nullptr;
  if (!stream) fuzz::PropertyFailed("the monthly archive seed has no day stream");
  Bytes chunks(static_cast<std::size_t>(gsf_input_size(stream)));
  // An empty stream is not read: the vector's data() may then be null, which libgsf takes as a
  // request for a buffer of its own.
  if (!chunks.empty() && !gsf_input_read(stream, chunks.size(), chunks.data())) fuzz::PropertyFailed("cannot read it");
  Put("monthly_archive", "day-stream", WithMode(1, chunks));
  g_object_unref(stream);
  g_object_unref(root);
  g_object_unref(input);
}

void TextSeeds() {
  // This file exists because the fixture's constructor ran PrepareProgram, which pointed
  // GVZ880_CONFIG at it and stored "datadirectory" in it.
  Put("settings", "program.conf", platform::ReadWholeFile(fuzz::WorkFolder() + "gvz880.conf"));
  using namespace std::string_literals;
  // Arguments separated by NUL, as the target splits them.
  const std::vector<std::pair<const char*, std::string>> lines = {
      {"read-job", "-read/port:3/close\0out.880"s},
      {"write-job", "/write/port:2/bps:115200/prty:even/addr:17/sbit:1/alen:8/aply\0/tmp/in.880"s},
      {"test-job", "-test/port:0x3/silent/elog:errors.log/exitevent:stop"s},
      {"placement", "-x:10/y:20/w:640/h:480/autoread:off/autowrite:on/rs485:auto\0file.880"s},
      {"newnetparam", "-newnetparam/addr:12/len:7/sbit:2/prty:odd\0conf.880"s}};
  // The s suffix and the copy by begin and end keep the embedded NULs; a plain C string would stop
  // at the first one and lose the file name after it.
  for (const auto& [name, text] : lines) Put("command_line", name, Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR DEMO_DATA_DIR\n", argv[0]);
    return 2;
  }
  g_Out = std::string(argv[1]) + "/";
  // The whole output folder is emptied first, so seeds of an earlier run do not linger. Nothing
  // kept by hand may lie there.
  fs::remove_all(g_Out);
  // Must come before the seed functions: it prepares the program's settings and data directory,
  // which TextSeeds relies on too.
  fuzz::DocumentFixture& fixture = fuzz::DocumentFixture::Instance();
  DocumentSeeds(fixture);
  ArchiveSeeds(std::string(argv[2]) + "/");
  ProtocolSeeds();
  TextSeeds();
  return 0;
}
