#!/usr/bin/env bash
# Writes the EPSG tables "pcs.csv", "gcs.csv" and "vertcs.csv" that the
# projection converter reads at run time, from the EPSG registry that PROJ
# ships (Debian package proj-data: /usr/share/proj/proj.db), with the sqlite3
# command-line tool (Debian package sqlite3).
#
#   tools/epsg_tables.sh <proj.db> <output folder>
#
# Field positions (1-based), as the converter reads them:
#   pcs.csv     1 code, 2 name, 3 unit of the first axis, 4 geographic CRS,
#               5 conversion code, 6 method code, 7 deprecated,
#               8 coordinate system, 9 number of parameters, 10 code of the
#               first parameter, then per parameter: value, unit code, code
#               of the next parameter (empty after the last).
#   gcs.csv     1 code, 2 name, 3 datum code, 4 datum name, 5 prime meridian,
#               6 angle unit, 7 ellipsoid code, 8 deprecated.
#   vertcs.csv  1 code, 2 name, 3 datum code, 4 datum name, 5 unit code,
#               6 deprecated.
# Parameters stay in the registry's order and unit; the converter converts
# them. Names holding a comma are in double quotes. Only codes a GeoTIFF
# key can name are listed: 1 to 32766 (32767 stands for user-defined). Each file is written
# under a temporary name and renamed when complete.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <proj.db> <output folder>" >&2
  exit 2
fi
db=$1
out=$2
if [ ! -r "$db" ]; then
  echo "ERROR: cannot read '$db'" >&2
  exit 1
fi
mkdir -p "$out"

write_table() {
  local name=$1 header=$2 query=$3
  local tmp="$out/$name.tmp$$"
  trap 'rm -f "$tmp"' EXIT
  {
    echo "$header"
    sqlite3 -batch -bail -csv -noheader "file:$db?mode=ro" "$query"
  } >"$tmp"
  # A table without rows means a registry this script does not understand.
  if [ "$(wc -l <"$tmp")" -lt 2 ]; then
    echo "ERROR: no rows for '$name' from '$db'" >&2
    exit 1
  fi
  mv -f "$tmp" "$out/$name"
  trap - EXIT
}

# The unit of a coordinate system: that of its first axis.
axis_unit="(SELECT a.uom_code FROM axis a WHERE a.coordinate_system_auth_name = %s.coordinate_system_auth_name
             AND a.coordinate_system_code = %s.coordinate_system_code AND a.coordinate_system_order = 1)"
# shellcheck disable=SC2059
pcs_unit=$(printf "$axis_unit" p p)
# shellcheck disable=SC2059
gcs_unit=$(printf "$axis_unit" g g)
# shellcheck disable=SC2059
vert_unit=$(printf "$axis_unit" v v)

params=""
for k in 1 2 3 4 5 6 7; do
  params+=", c.param${k}_value, c.param${k}_uom_code, "
  if [ $k -lt 7 ]; then params+="c.param$((k + 1))_code"; else params+="NULL"; fi
done
count="(c.param1_code IS NOT NULL) + (c.param2_code IS NOT NULL) + (c.param3_code IS NOT NULL)
       + (c.param4_code IS NOT NULL) + (c.param5_code IS NOT NULL) + (c.param6_code IS NOT NULL)
       + (c.param7_code IS NOT NULL)"

write_table pcs.csv \
  "COORD_REF_SYS_CODE,COORD_REF_SYS_NAME,UOM_CODE,SOURCE_GEOGCRS_CODE,COORD_OP_CODE,COORD_OP_METHOD_CODE,DEPRECATED,COORD_SYS_CODE,PARAMETER_COUNT,PARAMETER_CODE_1,PARAMETER_VALUE_1,PARAMETER_UOM_1,PARAMETER_CODE_2,PARAMETER_VALUE_2,PARAMETER_UOM_2,PARAMETER_CODE_3,PARAMETER_VALUE_3,PARAMETER_UOM_3,PARAMETER_CODE_4,PARAMETER_VALUE_4,PARAMETER_UOM_4,PARAMETER_CODE_5,PARAMETER_VALUE_5,PARAMETER_UOM_5,PARAMETER_CODE_6,PARAMETER_VALUE_6,PARAMETER_UOM_6,PARAMETER_CODE_7,PARAMETER_VALUE_7,PARAMETER_UOM_7" \
  "SELECT p.code, replace(p.name, '\"', ''''), $pcs_unit, p.geodetic_crs_code, p.conversion_code,
          c.method_code, p.deprecated, p.coordinate_system_code, $count, c.param1_code $params
     FROM projected_crs p
     LEFT JOIN conversion_table c ON c.auth_name = p.conversion_auth_name AND c.code = p.conversion_code
    WHERE p.auth_name = 'EPSG' AND CAST(p.code AS INTEGER) BETWEEN 1 AND 32766
    ORDER BY CAST(p.code AS INTEGER);"

write_table gcs.csv \
  "COORD_REF_SYS_CODE,COORD_REF_SYS_NAME,DATUM_CODE,DATUM_NAME,PRIME_MERIDIAN_CODE,UOM_CODE,ELLIPSOID_CODE,DEPRECATED" \
  "SELECT g.code, replace(g.name, '\"', ''''), g.datum_code, replace(d.name, '\"', ''''), d.prime_meridian_code,
          $gcs_unit, d.ellipsoid_code, g.deprecated
     FROM geodetic_crs g
     JOIN geodetic_datum d ON d.auth_name = g.datum_auth_name AND d.code = g.datum_code
    WHERE g.auth_name = 'EPSG' AND g.type LIKE 'geographic%' AND CAST(g.code AS INTEGER) BETWEEN 1 AND 32766
    ORDER BY CAST(g.code AS INTEGER);"

write_table vertcs.csv \
  "COORD_REF_SYS_CODE,COORD_REF_SYS_NAME,DATUM_CODE,DATUM_NAME,UOM_CODE,DEPRECATED" \
  "SELECT v.code, replace(v.name, '\"', ''''), v.datum_code, replace(d.name, '\"', ''''), $vert_unit, v.deprecated
     FROM vertical_crs v
     JOIN vertical_datum d ON d.auth_name = v.datum_auth_name AND d.code = v.datum_code
    WHERE v.auth_name = 'EPSG' AND CAST(v.code AS INTEGER) BETWEEN 1 AND 32766
    ORDER BY CAST(v.code AS INTEGER);"
