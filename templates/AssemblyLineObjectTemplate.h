#pragma once
#include "templates/TemplateHeader.h"

// An object assembled on an assembly line. Starter items already name one; its stages
// and parts come with the assembly-line content.
struct AssemblyLineObjectTemplate : TemplateHeader {};
