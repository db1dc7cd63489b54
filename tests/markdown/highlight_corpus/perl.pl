#!/usr/bin/perl
use strict;
use warnings;
use File::Basename qw(basename);
use Getopt::Long;

# Counts words in the given files.
my %opts = (min => 1, verbose => 0);
GetOptions(\%opts, 'min=i', 'verbose!') or die "bad options\n";

my %count;
my @files = @ARGV ? @ARGV : ('-');

sub tokenize {
    my ($line) = @_;
    $line =~ s/[^\w\s']//g;
    return grep { length } split /\s+/, lc $line;
}

for my $file (@files) {
    open(my $fh, '<', $file) or die "cannot open $file: $!";
    while (my $line = <$fh>) {
        chomp $line;
        next if $line =~ /^\s*#/;
        $count{$_}++ for tokenize($line);
    }
    close $fh;
    printf STDERR "%s done\n", basename($file) if $opts{verbose};
}

my @top = sort { $count{$b} <=> $count{$a} || $a cmp $b } keys %count;
foreach my $word (@top[0 .. ($#top < 9 ? $#top : 9)]) {
    next unless $count{$word} >= $opts{min};
    print "$word\t$count{$word}\n";
}

my $report = <<"END";
Total distinct: ${\ scalar keys %count}
END
print $report;
my $ref = { list => [1, 2, 3], name => 'x' };
print "items: @{$ref->{list}}\n" if exists $ref->{list};
__END__
Documentation here.
