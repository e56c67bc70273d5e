// GoogleTest main of the GUI test binaries: starts JUCE once for the whole run,
// as an application of its own would, so that tests can open real windows.
// A broken assertion of the framework's or of ours (the thread rule of the
// views and the controller among them) fails the test it happens in, from
// whatever thread it is broken on.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
// Never called: it only marks the process as a standalone application, which
// JUCE's X11 layer needs before it opens windows (thread-safe Xlib, error handlers).
juce::JUCEApplicationBase* createNoApplication()
{
    return nullptr;
}

// JUCE loads the X libraries at run time and unloads them when it shuts down.
// Keeping them loaded lets the leak checker name them, so that what Xlib keeps
// for the life of a process (locale and input-method tables) can be told apart
// from leaks of ours.
void keepXLibrariesLoaded()
{
    for (const char* name :
         { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2" })
        dlopen(name, RTLD_LAZY | RTLD_NODELETE);
}
/** The framework's log, where a debug build writes each broken assertion: such a line fails the test. */
class AssertionsFailTests final : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        if (message.startsWith("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        std::cerr << message << std::endl;
    }
};

/** Puts the log in place at every test: a test that set a log of its own may have taken it away. */
class AssertionLogAtEveryTest final : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override { juce::Logger::setCurrentLogger(&log); }
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (juce::Logger::getCurrentLogger() == &log)
            juce::Logger::setCurrentLogger(nullptr);
    }

private:
    AssertionsFailTests log;
};
} // namespace

// A delayed call of the framework frees itself when it fires; one still pending
// when a test process ends (an alert or a quit the program would show or make
// a moment later) is left to the end of the process by design. Exported: the
// sanitizer's runtime is a shared library that looks the hook up by name.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n"
           "leak:juce::Timer::callAfterDelay\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    if (std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "GUI tests need an X display: run them under xvfb-run -a\n");
        return 1;
    }

    keepXLibrariesLoaded();
    testing::UnitTest::GetInstance()->listeners().Append(new AssertionLogAtEveryTest);
    juce::JUCEApplicationBase::createInstance = &createNoApplication;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::JUCEApplicationBase::createInstance = nullptr;
    return result;
}
