// Environment library: the product table and build identification, environment variables by
// generic or plain name, and the product's directories.
//
// Lookup chain of a variable (kvLookupChain), first hit wins:
//   1. the process environment (a non-empty value below 1024 bytes);
//   2. the process environment again as the C library sees it (set, even empty);
//   3. the per-user environment file, then the machine-wide one (in place of a registry): INI
//      files whose section named by kvRegistryKey() followed by "\Environment" holds the
//      variables, e.g.
//          [SOFTWARE\Vardelin\Tetsolve\2012.1\Environment]
//          TETSOLVE_HOME = /opt/tetsolve
//      per-user:     $XDG_CONFIG_HOME/vardelin/environment.ini (default $HOME/.config/...)
//      machine-wide: /etc/vardelin/environment.ini
//      Values may refer to environment variables as %NAME% and may begin with "%MY_DOCUMENTS%/".
//      A value written as "dword:...", "qword:..." or "hex...:..." is not a text and is skipped;
//   4. the "ENVIRONMENT" section of the module's ".ini" file: the path of the loaded module
//      named by ZKSYS_SKYVANE_MODULE, or else of the program file, with ".ini" appended
//      (an empty value counts as unset).
// Every operation takes one process-wide re-entrant lock. Texts returned are owned by the
// library: values of generic names live for the rest of the process, other values until the
// next lookup from the same source. Callers copy what they keep.
#pragma once

// One row of the product table.
struct kvProductRecord {
  char buildRelease[32];
  char buildCode[16];
  char registryPrefix[16];
  char productSuffix[72];
};

// --- Product table and build identification -------------------------------------------------
// Each returns a text owned by the library; a given buffer also receives a copy (it must hold
// 256 bytes for the build id and name, the field width for the others).
const char* kvBaseBuildCode(char* buf = nullptr);  // "12293"
const char* kvBuildId(char* buf = nullptr);        // base build code + "-003"
const char* kvBuildName(
    char* buf = nullptr);  // current release + "-corvatine_main", fixed at first call
const char* kvBuildRelease(char* buf = nullptr);   // current row's build release
const char* kvBuildCode(char* buf = nullptr);      // current row's build code
const char* kvProductSuffix(char* buf = nullptr);  // current row's product suffix
// The current row index (0 .. rows-1); the first call without a choice applies ZK_BUILDCODE.
int kvCurrentProduct();
// Makes current the last row whose build code starts `text`; no match leaves the choice as is.
void kvSelectProductByCode(const char* text);
// Loads the table from the product configuration while there is none.
void kvLoadProductTable();
// Releases the table (registered as an exit callback on first load).
void kvFreeProductTable();
// Number of rows of the table (0 when no configuration could be loaded).
int kvProductCount();

// --- Environment API ------------------------------------------------------------------------
// The value of a variable by generic name (e.g. "PRODUCT_HOME", mapped to the current
// product's own variable and cached, with the product's standard directory as default) or by
// plain name (looked up afresh). Null when unset.
const char* kvGetEnv(const char* name);
// The current product's own variable name for a generic name (null when it names none); any
// other name is returned as it is.
const char* kvVarName(const char* name);
// The current product index; a buffer receives the product name (at most `length` bytes, no
// terminator when the name fills them).
int kvProductIndex(char* buf, int length);
// The family index of a product, or the product index itself when it belongs to none.
int kvProductFamily(int productIndex);
// The current product's name (at most 79 characters).
const char* kvProductName();
// "SOFTWARE\Vardelin\<product name>\<release digits>"; ZK_BUILDREL overrides the digits.
const char* kvRegistryKey();
// The value from the lookup chain above, or null; no generic-name mapping.
const char* kvLookupChain(const char* name);

// --- Product directories and initialisation -------------------------------------------------
// Loads the tables and activates the product of the current build code once. First call: true
// when the product's home and user directories are known; later calls: true.
bool kvInit();
// Activates a product (index into the product names) and resolves its home (generic index 1)
// and user directory (generic index 12, default $HOME joined with the product's user-directory
// name). An index outside the named products ends the program (fatal assertion). With `report`,
// a missing directory is reported. True when both directories are known.
bool kvActivateProduct(int index, bool report);
// kvActivateProduct with reports, result dropped.
void kvSelectProduct(int index);
// The cached value of a generic index for the current product, or null.
const char* kvEnvByIndex(int index);
// A standard directory of the product by kind (a generic index), as a new heap text (free()),
// or null.
char* kvProductDir(int kind);
// Frees every table and text of the environment (registered as an exit callback); the next use
// builds them again.
void kvEnvFree();

// --- File locations -------------------------------------------------------------------------
// Overrides the per-user and machine-wide environment files: null keeps the default location,
// an empty text disables that file. Tests point these at temporary files.
void kvSetEnvironmentFiles(const char* userFile, const char* machineFile);
// Overrides the module ".ini" file (null: the module's path with ".ini", empty: none).
void kvSetModuleIniFile(const char* path);
// The files the chain reads now (empty text when there is none). Valid until the next call.
const char* kvUserEnvironmentFile();
const char* kvMachineEnvironmentFile();
const char* kvModuleIniFile();
