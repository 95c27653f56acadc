// Product configuration library: the product data file (products, their texts, directories and
// variable names) read as a tree of named elements with text attributes.
//
// The file is XML, parsed with pugixml. Which file is read (first that exists):
//   1. the file set with configSetFile (tests, embedding programs);
//   2. the file named by the environment variable ZKSYS_PRODUCT_CONFIG;
//   3. <directory of the executable>/../data/zkproducts.xml   (an install prefix laid out as the
//      source tree, or a build tree that carries the data folder);
//   4. <directory of the executable>/../share/tetsolve/zkproducts.xml   (an FHS install prefix);
//   5. <source tree>/data/zkproducts.xml, recorded when the program is built, so that programs
//      run straight from the build tree with no environment set.
// A file that cannot be found or parsed is reported on stderr (once per file and reason) and
// configLoad gives null.
#pragma once

// An element of a loaded configuration tree. Handles stay valid until configFree of the root.
struct ZkConfigNode;
using ConfigElement = ZkConfigNode*;

// Loads the configuration; the root element, or null when it cannot be had.
ConfigElement configLoad();
// The first child element of that name, or null.
ConfigElement configFindElement(ConfigElement element, const char* name);
// The next sibling element (of any name), or null.
ConfigElement configGetNext(ConfigElement element);
// Non-zero when the element has that name.
int configIsElement(ConfigElement element, const char* name);
// The attribute's text, or null.
const char* configGetAttr(ConfigElement element, const char* attribute);
// Releases a tree returned by configLoad (null is accepted).
void configFree(ConfigElement root);

// Name of the configuration file.
inline constexpr const char* kConfigFileName = "zkproducts.xml";
// Environment variable that names the configuration file.
inline constexpr const char* kConfigFileVariable = "ZKSYS_PRODUCT_CONFIG";

// Makes configLoad read this file (copied); null returns to the search above.
void configSetFile(const char* path);
// The file configLoad reads now (the first candidate that exists), or null when none exists.
// The text is valid until the next call.
const char* configFilePath();
// The directory that holds the configuration file found by configFilePath, or null. Other
// product data (message catalogue, units table) ships in the same folder.
const char* configDataDir();
