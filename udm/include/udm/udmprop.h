// Property groups (named string dictionaries of a model) and the active layer.
#pragma once

#include "udm/udmmodel.h"

struct kvTree;

// Group names are kept to their first 5 characters; lookups use the same cut name.
inline constexpr int kUdmGroupNameLength = 5;

struct UdmPropPair {
  char* key;
  char* value;
};

struct UdmPropGroup {
  char* name;
  kvTree* pairs;  // null until the first pair
};

UdmStatus udmGetProperty(const char* group, const char* key, const char** value);
UdmStatus udmSetProperty(const char* group, const char* key, const char* value);
void udmClearPropGroups();
int udmActiveLayer();
UdmStatus udmSetActiveLayer(int layer);
