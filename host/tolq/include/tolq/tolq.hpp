#pragma once

// The whole database-connectivity API, with its extended interfaces.

#include <tolq/common.hpp>
#include <tolq/connection.hpp>
#include <tolq/databasemetadata.hpp>
#include <tolq/driver.hpp>
#include <tolq/lob.hpp>
#include <tolq/resultset.hpp>
#include <tolq/statement.hpp>
#include <tolq/types.hpp>
#include <tolqx/rowlocate.hpp>
