// The JSON library in one include: values, parser, writer.
#pragma once

#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"
