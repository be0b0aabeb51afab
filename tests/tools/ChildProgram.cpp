// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ChildProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Returns at once without waiting; a fork that fails hands back -1 as the pid.
pid_t spawnProgram (const std::string& program, const std::vector<std::string>& arguments, const juce::File& workDir,
                    const juce::File& outFile, const juce::File& errFile)
{
    // argv[0] is the program itself, and execv also takes pointers[0] as the path to run, so
    // program must be a path: no PATH search happens.
    std::vector<std::string> argv { program };
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    // These point into argv's strings, which outlive the exec; the closing nullptr ends the list
    // as execv requires.
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back (a.data());
    pointers.push_back (nullptr);

    // Converted before the fork, so the child only calls chdir, open, dup2, execv and _exit.
    const auto workPath = workDir.getFullPathName().toStdString();
    const auto outPath = outFile.getFullPathName().toStdString();
    const auto errPath = errFile.getFullPathName().toStdString();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // A folder that cannot be entered or a program that cannot start ends the child with
        // status 127, which the caller reads as exitCode 127; each run truncates both output
        // files.
        if (::chdir (workPath.c_str()) != 0)
            ::_exit (127);
        ::dup2 (::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2 (::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::execv (pointers[0], pointers.data());
        ::_exit (127);
    }
    return pid;
}

RunResult runProgram (const std::string& program, const std::vector<std::string>& arguments, const juce::File& workDir)
{
    // For a workDir of /tmp/x the files are /tmp/x.out and /tmp/x.err, beside it, so they never
    // mix with what the program writes in its folder.
    const auto outFile = workDir.getParentDirectory().getChildFile (workDir.getFileName() + ".out");
    const auto errFile = workDir.getParentDirectory().getChildFile (workDir.getFileName() + ".err");
    const pid_t pid = spawnProgram (program, arguments, workDir, outFile, errFile);
    int status = 0;
    ::waitpid (pid, &status, 0);

    RunResult result;
    // A killed program gives exitCode -1 and its signal; a normal exit leaves signal 0.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    result.out = outFile.loadFileAsString().toStdString();
    result.err = errFile.loadFileAsString().toStdString();
    // Removed once read, so a later run in the same folder starts without them.
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}
