/*
 * Looks a resource string up in the localizer, falling back to its built-in text.
 */
#include "ResourceString.h"

#include "TKLocalizerOnFly.h"

std::string LoadResString(const ResourceString& resource) { return LocalizerOnFly.String(resource.Id, resource.Text); }
