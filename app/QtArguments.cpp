#include "app/QtArguments.h"

#include "app/GuardedApplication.h"

QtArguments::QtArguments(int argc, char** argv) : InstanceName(DesktopEntryName), Pointers(argv, argv + argc) {
    Pointers.insert(Pointers.begin() + (Pointers.empty() ? 0 : 1), {NameOption.data(), InstanceName.data()});
    ArgumentCount = static_cast<int>(Pointers.size());
    Pointers.push_back(nullptr);
}

std::vector<std::string> QtArguments::Ours() const {
    std::vector<std::string> ours;
    for (int i = 1; i < ArgumentCount; ++i) ours.emplace_back(Pointers[static_cast<std::size_t>(i)]);
    if (ours.size() >= 2 && ours[0] == NameOption && ours[1] == InstanceName) ours.erase(ours.begin(), ours.begin() + 2);
    return ours;
}
