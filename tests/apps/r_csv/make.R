# The spreadsheet files of this folder, as R writes them (R 4.2.2):
#   Rscript make.R
# Each has R's row names in its first column, under an empty heading.
write.csv(cars, "cars.csv")
write.csv(women, "women.csv")
write.csv(mtcars, "mtcars.csv")
