#pragma once

// What every screen package exports through GetPackageInfoTable().
extern "C" {

// The table of units the package holds, for the loader.
struct PackageInfoTable {
    int unitCount;
    const char* const* unitNames;
};
}
