// Builds the update folder of the service from a program folder:
//
//   publish_update PROGRAM_FOLDER VERSION PRIVATE_KEY_FILE OUT_FOLDER
//
// OUT_FOLDER receives
//   up.dat.zip    holding up.dat (the update list) and up.dat.sig (the raw
//                 64-byte Ed25519 signature over the exact bytes of up.dat)
//   <name>.zip    one archive per file, holding the file under its bare name
//                 with its Unix mode
//   version.txt   VERSION and a line break (read by the main program)
// The list has the installed-list form: one section per file (文件名,
// 文件路径, 文件日期, 文件尺寸, 文件校验 = SHA-256) in walk order, then
// [版本] 版本号=VERSION. Files and folders are taken as the updater's scan
// takes them: the working folder update.work and up.dat are left out.
// PRIVATE_KEY_FILE is an Ed25519 private key in PEM form; the matching
// setting line update_signing_public_key=... is printed. Texts of the list
// are GBK; arguments and file names are UTF-8.
//
// A release that could not work is refused, with a line naming the file:
// a name the list cannot hold, or that reads as the section of another file
// or of the version (sections are found without regard to letter case); a
// name too long for the names the install gives the files beside it; an
// entry that is neither a plain file nor a folder, or a link to anything but
// a plain file. So is a VERSION the program would not report as its own (the
// version_text of the release's settings.ini, else the built-in one): the
// main program would then offer the update at every start.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/date_time.h"
#include "platform/hex_text.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "updater/install_transaction.h"
#include "updater/listed_file_rules.h"
#include "updater/update_integrity.h"
#include "updater/update_list.h"

namespace fs = std::filesystem;
using namespace platform::literals;

namespace {

struct ListedFile {
    fs::path path;
    std::string name;         // GBK
    std::string listed_path;  // GBK, "\sub\name"
    std::string date;         // GBK date_text
    std::uintmax_t size = 0;
    std::string digest;
    mode_t mode = 0644;
    std::time_t modified = 0;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "publish_update: %s\n", message.c_str());
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        fail("cannot write " + path.string());
}

std::string gbk_of(const std::string& utf8, const fs::path& where) {
    auto gbk = platform::utf8_to_gbk(utf8);
    if (!gbk)
        fail(where.string() + ": a name without a GBK form");
    return *gbk;
}

// Files below `folder` as the updater's scan meets them: files of a folder
// first, then its sub-folders; names sorted so that the list is the same on
// every run.
void walk(const fs::path& root, const fs::path& folder, std::vector<ListedFile>& files) {
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    std::string relative = "\\";
    for (const auto& part : fs::relative(folder, root)) {
        if (part != ".")
            relative += gbk_of(part.string(), folder) + "\\";
    }
    for (const auto& entry : entries) {
        // A link counts as what it leads to; a folder is walked below.
        if (entry.is_symlink() && !entry.is_regular_file())
            fail(entry.path().string() + ": a link whose target is not a plain file");
        if (entry.is_directory())
            continue;
        if (!entry.is_regular_file())
            fail(entry.path().string() + ": neither a plain file nor a folder");
        const std::string name = gbk_of(entry.path().filename().string(), entry.path());
        if (name == "up.dat" && folder == root)
            continue;
        if (!updater::is_valid_listed_name(name) ||
            name.find_first_of("[]=") != std::string::npos) {
            fail(entry.path().string() + ": this name cannot stand in the update list");
        }
        if (updater::is_version_section_name(name))
            fail(entry.path().string() + ": the list's version section bears this name");
        if (entry.path().filename().string().size() > updater::longest_installable_name()) {
            fail(entry.path().string() + ": the name is longer than the " +
                 std::to_string(updater::longest_installable_name()) +
                 " bytes the install can place");
        }
        ListedFile file;
        file.path = entry.path();
        file.name = name;
        file.listed_path = relative + name;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0)
            fail("cannot examine " + entry.path().string());
        file.date = platform::date_text(platform::local_date_time_from_unix(st.st_mtime));
        file.size = static_cast<std::uintmax_t>(st.st_size);
        file.mode = st.st_mode & 07777;
        file.modified = st.st_mtime;
        auto digest = updater::sha256_file_hex(platform::utf8_to_gbk_lossy(entry.path().string()));
        if (!digest)
            fail(digest.status().message());
        file.digest = *digest;
        files.push_back(std::move(file));
    }
    for (const auto& entry : entries) {
        if (!entry.is_directory())
            continue;
        if (folder == root && entry.path().filename() == std::string(updater::kWorkingFolderName))
            continue;
        walk(root, entry.path(), files);
    }
}

std::string list_text(const std::vector<ListedFile>& files, const std::string& version) {
    std::string text;
    for (const ListedFile& f : files) {
        text += "[" + f.name + "]\r\n";
        text += "文件名="_gbk + f.name + "\r\n";
        text += "文件路径="_gbk + f.listed_path + "\r\n";
        text += "文件日期="_gbk + f.date + "\r\n";
        text += "文件尺寸="_gbk + std::to_string(f.size) + "\r\n";
        text += "文件校验="_gbk + f.digest + "\r\n";
    }
    text += "["_gbk + "版本"_gbk + "]\r\n" + "版本号="_gbk + version + "\r\n";
    return text;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::string sign(const fs::path& key_file, std::string_view message, std::string& public_hex) {
    FILE* in = std::fopen(key_file.c_str(), "rb");
    if (in == nullptr)
        fail("cannot read the key " + key_file.string());
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_PrivateKey(in, nullptr, nullptr, nullptr));
    std::fclose(in);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        fail(key_file.string() + " holds no Ed25519 private key in PEM form");
    unsigned char raw[32];
    std::size_t raw_size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &raw_size) != 1 || raw_size != sizeof raw)
        fail("cannot read the public half of the key");
    public_hex = platform::hex_text(
        std::string_view(reinterpret_cast<const char*>(raw), sizeof raw), platform::HexCase::lower);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        size != 64) {
        fail("signing failed");
    }
    return signature;
}

struct ZipEntry {
    std::string name;  // GBK bytes, stored as they are
    std::string content;
    mode_t mode = 0644;
    std::time_t modified = std::time(nullptr);
};

void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        fail("cannot create " + path.string());
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        std::tm local{};
        if (localtime_r(&e.modified, &local) != nullptr) {
            info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
            info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
            info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
            info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
            info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
            info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
        }
        info.external_fa = static_cast<uLong>(S_IFREG | e.mode) << 16;
        // Made by Unix (3), so that the mode is read back.
        const uLong made_by = (3u << 8) | 20u;
        if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, made_by, 0,
                                    e.content.size() >= 0xFFFFFFFFu) != ZIP_OK ||
            zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())) !=
                ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            zipClose(zip, nullptr);
            fail("cannot write " + path.string());
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK)
        fail("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: publish_update PROGRAM_FOLDER VERSION PRIVATE_KEY_FILE OUT_FOLDER\n");
        return 2;
    }
    const fs::path program = argv[1];
    const std::string version = gbk_of(argv[2], "VERSION");
    if (version.empty() || platform::contains_control_byte(version))
        fail("the version must be one line of text");
    const fs::path key_file = argv[3];
    const fs::path out = argv[4];
    if (!fs::is_directory(program))
        fail(program.string() + " is no folder");
    std::error_code ec;
    fs::create_directories(out, ec);

    const std::string reported =
        platform::settings_of_folder(gbk_of(fs::absolute(program).string(), program)).version_text;
    if (version != reported) {
        fail("the program in " + program.string() + " reports version " +
             platform::gbk_to_utf8(reported) + ", not " + argv[2] +
             ": give its settings.ini the line version_text=" + argv[2]);
    }

    std::vector<ListedFile> files;
    walk(program, program, files);
    std::map<std::string, const ListedFile*> by_section;
    for (const ListedFile& f : files) {
        const auto [first, added] = by_section.emplace(platform::folded_profile_name(f.name), &f);
        if (!added) {
            fail(first->second->path.string() + " and " + f.path.string() +
                 ": the list holds one section per name, whatever its letter case");
        }
    }

    const std::string list = list_text(files, version);
    std::string public_hex;
    const std::string signature = sign(key_file, list, public_hex);
    write_zip(out / "up.dat.zip", {{"up.dat", list, 0644}, {"up.dat.sig", signature, 0644}});
    for (const ListedFile& f : files) {
        write_zip(out / (platform::gbk_to_utf8(f.name) + ".zip"),
                  {{f.name, read_file(f.path), f.mode, f.modified}});
    }
    write_file(out / "version.txt", platform::gbk_to_utf8(version) + "\r\n");
    std::printf("published %zu files of version %s into %s\n", files.size(), argv[2], out.c_str());
    std::printf("update_signing_public_key=%s\n", public_hex.c_str());
    return 0;
}
