// Runs a command and reports what the kernel counted for it: peak resident memory, CPU
// time and context switches. The bench scripts use it where GNU time may be missing.
//
//   run_usage COMMAND [ARGS...]    prints "peak_rss_kb N", "user_ms N", "system_ms N",
//                                  "voluntary_switches N", "involuntary_switches N" on
//                                  standard error; exits with the command's status
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: run_usage COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("run_usage: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("run_usage: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("run_usage: wait4");
    return 2;
  }
  const auto millis = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  std::fprintf(stderr,
               "peak_rss_kb %ld\nuser_ms %lld\nsystem_ms %lld\nvoluntary_switches %ld\ninvoluntary_switches %ld\n",
               usage.ru_maxrss, millis(usage.ru_utime), millis(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
