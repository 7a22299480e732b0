#pragma once
// The command line as the application object gets it: the program's own, with "-name" and the
// desktop entry's name put in front. The X11 platform takes that as the window's instance name
// (the first half of its window class), by which a desktop finds the entry of a window; other
// platforms leave it in the arguments, and Ours() takes it out again. A -name of the user's
// comes later and wins.
#include <string>
#include <vector>

class QtArguments {
public:
    QtArguments(int argc, char** argv);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    // For the application object, which takes out what it knows.
    int& Count() { return ArgumentCount; }
    char** Values() { return Pointers.data(); }
    // What the application object left, after the program's name: the window's own arguments.
    std::vector<std::string> Ours() const;

private:
    std::string NameOption = "-name";
    std::string InstanceName;
    std::vector<char*> Pointers;
    int ArgumentCount = 0;
};
