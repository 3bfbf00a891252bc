# Converts the US state and county outlines of the R package "maps" (public-domain US Census
# outlines, Debian's r-cran-maps) into the four data files of the Solvaire station picker:
#   Rscript tools/solvaire-us-map.R <folder>
# mapdata.idx holds the 48 contiguous states and the District of Columbia in the order of their
# two-letter codes, each with its state FIPS code as county code; states.bin one outline block per
# outline part of a state; counties_n.bin one block per county (code field: the county's five-digit
# FIPS code; its rings each closed by repeating their first point); cli_stat.txt a few invented
# stations per state, one at the middle of every fourth county (at least three a state), named
# after that county. Prints one summary line: states, counties, stations.
suppressPackageStartupMessages(library(maps))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: Rscript solvaire-us-map.R <folder>")
folder <- args[[1]]
dir.create(folder, showWarnings = FALSE, recursive = TRUE)

# Polygons of a map database as a list of (name, x, y), split where the coordinates hold NA.
polygons <- function(db) {
  m <- map(db, plot = FALSE, fill = TRUE)
  breaks <- c(0, which(is.na(m$x)), length(m$x) + 1)
  lapply(seq_along(m$names), function(i) {
    k <- (breaks[i] + 1):(breaks[i + 1] - 1)
    list(name = m$names[i], x = m$x[k], y = m$y[k])
  })
}
base_name <- function(name) sub(":.*$", "", name)
title_case <- function(s) gsub("(^|[ .-])([a-z])", "\\1\\U\\2", s, perl = TRUE)

fips <- unique(data.frame(polyname = base_name(state.fips$polyname), abb = state.fips$abb,
                          fips = state.fips$fips))
fips <- fips[order(fips$abb), ]
county_fips <- unique(data.frame(polyname = base_name(county.fips$polyname), fips = county.fips$fips))
# Counties renamed after the package's code table was made: their present FIPS codes.
county_fips <- rbind(county_fips, data.frame(polyname = "south dakota,oglala lakota", fips = 46102))

state_polys <- polygons("state")
county_polys <- polygons("county")
state_of <- vapply(state_polys, function(p) base_name(p$name), "")
county_of <- vapply(county_polys, function(p) base_name(p$name), "")
county_state <- sub(",.*$", "", county_of)

states_con <- file(file.path(folder, "states.bin"), "wb")
counties_con <- file(file.path(folder, "counties_n.bin"), "wb")
state_at <- 0
county_at <- 0
index <- character()
stations <- character()
n_counties <- 0

# A block: its header line, then the records (longitude, latitude) as little-endian 4-byte floats.
write_block <- function(con, header, x, y) {
  line <- charToRaw(paste0(header, "\n"))
  writeBin(line, con)
  xy <- as.vector(rbind(x, y))
  writeBin(as.numeric(xy), con, size = 4, endian = "little")
  length(line) + 8 * length(x)
}

for (s in seq_len(nrow(fips))) {
  name <- fips$polyname[s]
  code <- fips$abb[s]
  cc <- sprintf("%02d", fips$fips[s])
  index <- c(index, sprintf("%s,%s,%d,%d", code, cc, state_at, county_at))
  for (p in state_polys[state_of == name]) {
    state_at <- state_at + write_block(states_con, sprintf("\"%s\",\"%s\",%d", code, cc, length(p$x)), p$x, p$y)
  }
  mine <- unique(county_of[county_state == name])
  codes <- county_fips$fips[match(mine, county_fips$polyname)]
  if (any(is.na(codes))) stop("no FIPS code for ", paste(mine[is.na(codes)], collapse = ", "))
  mine <- mine[order(codes)]
  codes <- sort(codes)
  for (k in seq_along(mine)) {
    rings <- county_polys[county_of == mine[k]]
    x <- unlist(lapply(rings, function(r) c(r$x, r$x[1])))
    y <- unlist(lapply(rings, function(r) c(r$y, r$y[1])))
    county_name <- title_case(sub("^[^,]*,", "", mine[k]))
    county_at <- county_at + write_block(counties_con, sprintf("\"%05d\",\"%s\",%d", codes[k], county_name,
                                                               length(x)), x, y)
    n_counties <- n_counties + 1
  }
  # Invented stations: the middle (vertex mean of its largest ring) of every fourth county.
  picks <- unique(c(seq(1, length(mine), by = 4), seq_len(min(3, length(mine)))))
  for (k in sort(picks)) {
    rings <- county_polys[county_of == mine[k]]
    biggest <- rings[[which.max(vapply(rings, function(r) length(r$x), 0L))]]
    stations <- c(stations, sprintf("%.4f %.4f %d %s %s", mean(biggest$y), mean(biggest$x), codes[k] * 10,
                                    toupper(sub("^[^,]*,", "", mine[k])), code))
  }
}
close(states_con)
close(counties_con)
writeLines(index, file.path(folder, "mapdata.idx"), sep = "\r\n")
writeLines(stations, file.path(folder, "cli_stat.txt"), sep = "\r\n")
cat(sprintf("%d states, %d counties, %d stations\n", length(index), n_counties, length(stations)))
