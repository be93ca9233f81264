// A comparison script answers many files in one run, while each file keeps a test case of its own:
// a case asks for its answer; the first case that finds none runs the script once over every item of
// the batch, and the other cases read what that run wrote. Answers are kept in the test process's own
// temporary folder (tests/support/temp_dir.h; ctest runs a test suite, the cases of one batch, in one
// process), or in the folder TESS_ANSWERS_DIR names, which processes share (a run of every case in a
// process of its own, -DTESS_TESTS_PER_CASE=ON), by a key made of everything the answer depends on (the
// files' bytes, the script's text, the program the script runs), so an answer is never read for other
// inputs, and a rebuilt engine or an edited script is answered anew. The build folder is never written:
// two runs that share a build do not meet.
//
// The script side is tests/support/batch_answers.py.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace tess_test {

// The digest that names an answer: two 64-bit FNV-1a chains over every input, each input preceded by
// its length so that two lists of inputs never run together into the same bytes.
class AnswerKey {
 public:
  AnswerKey& Add(std::string_view bytes) {
    const uint64_t size = bytes.size();
    for (int i = 0; i < 8; ++i) Mix(static_cast<uint8_t>(size >> (8 * i)));
    for (const char c : bytes) Mix(static_cast<uint8_t>(c));
    return *this;
  }
  AnswerKey& Add(const std::vector<uint8_t>& bytes) {
    return Add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // The bytes of a file (a script, a list of known differences, an input).
  AnswerKey& AddFile(const std::filesystem::path& file) { return Add(ReadText(file.string())); }
  // A program by its size and time of change: a rebuild gives another key.
  AnswerKey& AddProgram(const std::filesystem::path& program) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(program, ec);
    const auto time = std::filesystem::last_write_time(program, ec).time_since_epoch().count();
    return Add(program.string() + "|" + std::to_string(size) + "|" + std::to_string(time));
  }
  std::string Text() const {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const uint64_t h : {a_, b_})
      for (int i = 60; i >= 0; i -= 4) text += digits[(h >> i) & 0xF];
    return text;
  }

 private:
  void Mix(uint8_t byte) {
    a_ = (a_ ^ byte) * 0x100000001B3ull;
    b_ = (b_ ^ static_cast<uint8_t>(byte + 0x5A)) * 0x100000001B3ull;
  }
  uint64_t a_ = 0xCBF29CE484222325ull;
  uint64_t b_ = 0x84222325CBF29CE4ull;
};

// One item of a batch: its key and the arguments the script's check takes for it.
struct BatchItem {
  std::string Key;
  std::vector<std::string> Args;
};

// What the script's check printed for an item, and its exit status.
struct BatchAnswer {
  int Exit = -1;
  std::string Output;
};

class BatchAnswers {
 public:
  // name: the folder of this batch's answers (below the answers' folder); command: the script and its
  // fixed arguments as shell words. The batch adds "--answers FOLDER @LIST", LIST holding one item a
  // line: its key, then its arguments, separated by tabs.
  BatchAnswers(const std::string& name, std::string command)
      : dir_(AnswersFolder() / name), command_(std::move(command)) {}

  // The answer for key. When there is none yet, items(work) lists every item of the batch (the caller's
  // among them; work is an empty folder for the files the items name, removed after the run), and the
  // script runs once over the items not answered yet. Answers of items no longer listed are removed
  // then. Nothing when the script wrote no answer for key (the failure is in `problem`).
  std::optional<BatchAnswer> Get(
      const std::string& key,
      const std::function<std::vector<BatchItem>(const std::filesystem::path&)>& items,
      std::string* problem = nullptr) {
    if (auto answer = Read(key)) return answer;
    std::filesystem::create_directories(dir_);
    const int lock = ::open((dir_ / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
      if (lock >= 0) ::close(lock);
      if (problem) *problem = "cannot lock " + dir_.string();
      return std::nullopt;
    }
    std::optional<BatchAnswer> answer = Read(key);
    if (!answer) {
      const std::string output = Run(items);
      answer = Read(key);
      if (!answer && problem) *problem = "the batch wrote no answer for " + key + ":\n" + output;
    }
    ::close(lock);
    return answer;
  }

 private:
  static std::filesystem::path AnswersFolder() {
    const char* shared = std::getenv("TESS_ANSWERS_DIR");
    if (shared != nullptr && *shared != '\0') return shared;
    return ProcessTempDir() / "answers";
  }

  std::optional<BatchAnswer> Read(const std::string& key) const {
    std::ifstream in(dir_ / (key + ".txt"), std::ios::binary);
    if (!in) return std::nullopt;
    std::string first;
    if (!std::getline(in, first) || first.empty()) return std::nullopt;
    BatchAnswer answer;
    answer.Exit = std::atoi(first.c_str());
    answer.Output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return answer;
  }

  // Runs the script over the items without an answer; returns what the script printed itself.
  std::string Run(const std::function<std::vector<BatchItem>(const std::filesystem::path&)>& items) {
    const std::filesystem::path work = dir_ / ".work";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::vector<BatchItem> all = items(work);
    std::set<std::string> listed;
    const std::filesystem::path list = work / "items.txt";
    {
      std::ofstream out(list, std::ios::binary);
      for (const BatchItem& item : all) {
        listed.insert(item.Key + ".txt");
        if (std::filesystem::exists(dir_ / (item.Key + ".txt"))) continue;
        out << item.Key;
        for (const std::string& arg : item.Args) out << '\t' << arg;
        out << '\n';
      }
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.ends_with(".txt") && !listed.count(name))
        std::filesystem::remove(entry.path(), ec);
    }
    const std::string output = RunAndRead(command_ + " --answers " + ShellQuote(dir_.string()) + " " +
                                          ShellQuote("@" + list.string()) + " 2>&1");
    std::filesystem::remove_all(work, ec);
    return output;
  }

  std::filesystem::path dir_;
  std::string command_;
};

}  // namespace tess_test
