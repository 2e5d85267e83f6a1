/*
 * Runs a program in a forked child whose output goes to two files, waits for it, then reads the
 * files back and removes them. With files in place of pipes, a program that writes a lot cannot
 * block on a full pipe while the parent waits.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/process.h"

namespace fixtures {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& folder, unsigned timeoutSeconds) {
  // Beside the folder, so that the program's own files are all that is in it.
  const std::string outPath = folder + ".out";
  const std::string errPath = folder + ".err";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The output files are opened before chdir, so a relative folder is resolved only from the
    // parent's directory. 126 reports a failed set-up and 127 a failed exec.
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (timeoutSeconds > 0) alarm(timeoutSeconds);  // survives exec; its signal ends the program
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ProcessResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // A program ended by the alarm has no exit status, so its status is -1.
  result.timedOut = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGALRM;
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

}  // namespace fixtures
