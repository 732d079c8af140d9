#!/bin/sh
# Makes the converted copies of sample.fods, padded.fods and plan.fods that the spreadsheet tests read; run in
# this folder.
set -e
profile=$(mktemp -d)
for s in sample padded; do
    for f in xls xlsx ods; do
        soffice -env:UserInstallation=file://$profile --headless --convert-to $f $s.fods
    done
    soffice -env:UserInstallation=file://$profile --headless --convert-to "csv:Text - txt - csv (StarCalc):59,34,76,1" $s.fods
done
soffice -env:UserInstallation=file://$profile --headless --convert-to xlsx plan.fods
rm -rf "$profile"
